#!/bin/bash
# Times -Toss on a node of FILES files spread over AREAS areas, all indexed
# as forwarded, of which WAITING (in the first area, untagged, "+U") are new
# and go to one flow-file downlink. The walk over the forwarded files must
# grow in step with their number; each new file adds its delivery:
#   bench/toss.sh build/k-rov 50000 125 1000
#   bench/toss.sh build/k-rov 200000 500 1000
set -euo pipefail
binary=$(realpath "${1:-build/k-rov}")
files=${2:-200000}
areas=${3:-500}
waiting=${4:-1000}
node=$(mktemp -d)
trap 'rm -rf "$node"' EXIT

printf 'ADDRESS 2:5020/100\r\nLogName K-ROV.LOG\r\nBinkOutBOUND BINK/\r\n' > "$node/K-ROV.CTL"
printf 'Node 2:5020/7 PW A +I\r\n' >> "$node/K-ROV.CTL"
printf 'Path AREAS/NEW/\r\nFlags +U\r\nDownlinks 2:5020/7\r\n' > "$node/K-ROV.TBL"
mkdir -p "$node/AREAS/NEW"
per_area=$(( files / areas ))
for (( a = 0; a < areas; a++ )); do
  dir="$node/AREAS/A$a"
  mkdir -p "$dir"
  printf 'Path AREAS/A%d/\r\nArea AREA%d\r\nDownlinks 2:5020/7\r\n' $a $a >> "$node/K-ROV.TBL"
  for (( f = 0; f < per_area; f++ )); do printf 'file %d of area %d' $f $a > "$dir/F$f.ZIP"; done
done
ln -s "$binary" "$node/k-rov"
cd "$node"
./k-rov -index 2>/dev/null >/dev/null
tr -d "\r" < K-ROV.LOG | grep "K-Rov Index"
for (( f = 0; f < waiting; f++ )); do printf 'new %d' $f > "AREAS/NEW/N$f.ZIP"; done

echo "$(( per_area * areas )) forwarded files in $areas areas, $waiting new:"
time ./k-rov -toss 2>/dev/null >/dev/null </dev/null
tail -c 300 K-ROV.LOG | tr -d '\r' | grep 'K-Rov Toss'
echo "again, nothing to send:"
time ./k-rov -toss 2>/dev/null >/dev/null </dev/null
