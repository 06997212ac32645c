#!/usr/bin/env bash
# Times every mode of K-Rov on a generated node at a small size and at ten
# times that size, and prints how each mode's cost grows.
#   usage: bench/run.sh path/to/k-rov [path/to/io-floor] [small-scale]
# The node is built in a temporary directory and removed afterwards; each
# size runs BENCH_RUNS times (3) and the best figures are kept.
set -euo pipefail

binary=$(realpath "$1")
floor=${2:+$(realpath "$2")}
scale=${3:-1}
runs=${BENCH_RUNS:-3}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/krov-bench.XXXXXX")
# Nothing is removed before the end: ext4 makes new files slowly for a while
# after many were deleted, which would fall on whatever runs next.
trap 'rm -rf "$work"' EXIT

modes=(Index Scan Toss Pass Mgr Sort)
declare -A cpu wall mem floor_wall

# Runs a command in a directory and leaves "wall cpu peak-kB" in $measured:
# the kernel's accounting of the finished command, as /usr/bin/time gives
# it, to the microsecond (measure.py).
measure() {
  local dir=$1 out=$work/time.txt
  shift
  (cd "$dir" && python3 "$here/measure.py" "$out" "$@") || {
    echo "failed in $dir: $*" >&2
    return 1
  }
  read -r w c m < "$out"
  measured="$w $c $m"
}

# a / b with two decimals; a b of almost nothing counts as 0.001 s.
ratio() { awk -v a="$1" -v b="$2" 'BEGIN{ if (b < 0.001) b = 0.001; printf "%.2f", a / b }'; }

# The smaller of a kept figure and a new one ("" counts as none).
least() { awk -v a="$1" -v b="$2" 'BEGIN{ print (a == "" || b + 0 < a + 0) ? b : a }'; }

# Each size is run $runs times, each time on its own copy of the node made
# before any timing, and the best time of a mode is kept: other work on the
# machine only ever adds time.
bench_size() {
  local size=$1 node=$work/node-$1
  local areas=$((50 * size)) files=$((20000 * size)) tics=$((500 * size))
  local requests=$((50 * size)) downlinks=$((20 * size))
  echo "== size $size: $areas areas, $files files, $tics TICs," \
    "$downlinks downlinks (20 per area), $requests requests; best of $runs"
  python3 "$here/make_node.py" "$node" --areas $areas --files $files --tics $tics \
    --downlinks $downlinks --per-area 20 --requests $requests
  ln -s "$binary" "$node/k-rov"
  local run
  for run in $(seq "$runs"); do
    cp -a "$node" "$node-$run"
    if [ -n "$floor" ]; then
      cp -a "$node" "$node-floor-$run"
      cp -a "$node" "$node-rename-$run"
    fi
  done
  sync
  for run in $(seq "$runs"); do
    if [ -n "$floor" ]; then
      # The floor does the unavoidable file-system work of the scan and the
      # toss, and nothing else. "rename" is the bare renames of the scan,
      # without what filing a file needs besides.
      measure "$node-rename-$run" "$floor" rename
      read -r w c m <<<"$measured"
      floor_wall[$size,rename]=$(least "${floor_wall[$size,rename]:-}" "$w")
      for mode in scan toss; do
        measure "$node-floor-$run" "$floor" "$mode"
        read -r w c m <<<"$measured"
        floor_wall[$size,$mode]=$(least "${floor_wall[$size,$mode]:-}" "$w")
      done
    fi
    for mode in "${modes[@]}"; do
      measure "$node-$run" ./k-rov "-$mode"
      read -r w c m <<<"$measured"
      wall[$size,$mode]=$(least "${wall[$size,$mode]:-}" "$w")
      cpu[$size,$mode]=$(least "${cpu[$size,$mode]:-}" "$c")
      mem[$size,$mode]=$(( m > ${mem[$size,$mode]:-0} ? m : ${mem[$size,$mode]:-0} ))
    done
  done
  for mode in "${modes[@]}"; do
    printf '  -%-6s wall %8.3f s  cpu %8.3f s  peak %7d kB\n' "$mode" \
      "${wall[$size,$mode]}" "${cpu[$size,$mode]}" "${mem[$size,$mode]}"
  done
}

small=$scale
large=$((scale * 10))
bench_size "$small"
bench_size "$large"

echo
echo "== growth at ten times the size (CPU time, large / small)"
for mode in "${modes[@]}"; do
  s=${cpu[$small,$mode]} l=${cpu[$large,$mode]}
  printf '  -%-6s %8.3f s -> %8.3f s   x%s\n' "$mode" "$s" "$l" "$(ratio "$l" "$s")"
done
if [ -n "$floor" ]; then
  echo
  echo "== against the I/O floor at the large size (wall time)"
  for mode in scan toss; do
    m=${mode^}
    k=${wall[$large,$m]} f=${floor_wall[$large,$mode]}
    printf '  -%-6s k-rov %7.2f s  floor %7.2f s  x%s\n' "$m" "$k" "$f" "$(ratio "$k" "$f")"
  done
  k=${wall[$large,Scan]} f=${floor_wall[$large,rename]}
  printf '  -Scan   against the renames alone: %7.2f s  x%s\n' "$f" "$(ratio "$k" "$f")"
fi
