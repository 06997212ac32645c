#!/bin/bash
# Times -Index on a node of FILES files spread over AREAS areas, every area
# with downlinks, "+K" and a file list naming each of its files. Run it
# for two sizes to see that the time grows in step with the files:
#   bench/reindex.sh build/k-rov 50000 125
#   bench/reindex.sh build/k-rov 200000 500
set -euo pipefail
binary=$(realpath "${1:-build/k-rov}")
files=${2:-200000}
areas=${3:-500}
node=$(mktemp -d)
trap 'rm -rf "$node"' EXIT

printf 'ADDRESS 2:5020/100\r\nLogName K-ROV.LOG\r\nFileList FILES.BBS\r\n' > "$node/K-ROV.CTL"
printf 'FileListFormat ~12N ~S ~D\r\n' >> "$node/K-ROV.CTL"
per_area=$(( files / areas ))
for (( a = 0; a < areas; a++ )); do
  dir="$node/AREAS/A$a"
  mkdir -p "$dir"
  printf 'Path AREAS/A%d/\r\nArea AREA%d\r\nFlags +K\r\nDownlinks 2:5020/7\r\n' $a $a \
    >> "$node/K-ROV.TBL"
  {
    for (( f = 0; f < per_area; f++ )); do
      printf 'F%d.ZIP some words about file %d\r\n' $f $f
      printf 'file %d of area %d' $f $a > "$dir/F$f.ZIP"
    done
  } > "$dir/FILES.BBS"
done
ln -s "$binary" "$node/k-rov"
cd "$node"
echo "$(( per_area * areas )) files in $areas areas:"
time ./k-rov -index 2>/dev/null >/dev/null
tail -c 200 K-ROV.LOG | tr -d '\r' | grep 'K-Rov Index'
