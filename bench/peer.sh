#!/usr/bin/env bash
# The workload another file-echo processor was timed on: 50 areas, every
# area linked to the same 20 downlinks by flow file (+I), FILES.BBS lists
# on, 4 KiB files with their TICs in the inbound, filed and sent on by one
# `k-rov -Scan -Toss`.
#   usage: bench/peer.sh path/to/k-rov [files ...]     (default: 2000 20000)
# For each number of files it prints the CPU (user + system), wall time and
# peak memory of the whole run, best of BENCH_RUNS (3), and the system calls
# per delivery of the toss alone (strace -c -f over -Toss, after an
# untimed -Scan), with the calls that make up most of them; BENCH_STRACE=0
# leaves the count out (a slow binary at the large size).
set -euo pipefail

binary=$(realpath "$1")
shift
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(2000 20000)
runs=${BENCH_RUNS:-3}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/krov-peer.XXXXXX")
trap 'rm -rf "$work"' EXIT
downlinks=20

least() { awk -v a="$1" -v b="$2" 'BEGIN{ print (a == "" || b + 0 < a + 0) ? b : a }'; }

for files in "${sizes[@]}"; do
  node=$work/node-$files
  python3 "$here/make_node.py" "$node" --areas 50 --files 0 --tics "$files" \
    --downlinks $downlinks --per-area $downlinks --requests 0 --methods +I \
    --file-size 4096
  ln -s "$binary" "$node/k-rov"
  for run in $(seq "$runs") strace; do cp -a "$node" "$node-$run"; done
  sync

  best_cpu="" best_user="" best_sys="" best_wall="" peak=0
  for run in $(seq "$runs"); do
    (cd "$node-$run" && /usr/bin/time -f '%e %U %S %M' -o "$work/time" \
      ./k-rov -Scan -Toss </dev/null >/dev/null 2>&1)
    read -r wall user sys mem < "$work/time"
    cpu=$(awk -v u="$user" -v s="$sys" 'BEGIN{ printf "%.2f", u + s }')
    if [ -z "$best_cpu" ] || awk -v a="$cpu" -v b="$best_cpu" 'BEGIN{ exit !(a < b) }'; then
      best_cpu=$cpu best_user=$user best_sys=$sys
    fi
    best_wall=$(least "$best_wall" "$wall")
    peak=$(( mem > peak ? mem : peak ))
  done

  deliveries=$((files * downlinks))
  echo "== $files files, $deliveries deliveries (best of $runs)"
  printf '  -Scan -Toss: CPU %s s (user %s, system %s), wall %s s, peak %d kB\n' \
    "$best_cpu" "$best_user" "$best_sys" "$best_wall" "$peak"
  [ "${BENCH_STRACE:-1}" != 0 ] || continue
  # The toss alone under strace: every call it makes, counted by name.
  (cd "$node-strace" && ./k-rov -Scan </dev/null >/dev/null 2>&1 &&
    strace -c -f -o "$work/strace" ./k-rov -Toss </dev/null >/dev/null 2>&1)
  awk -v d=$deliveries '
    # Columns: % time, seconds, usecs/call, calls, [errors,] name.
    $1 ~ /^[0-9.]+$/ && $NF == "total" { printf "  -Toss: %d system calls, %.1f per delivery\n", $4, $4 / d }' "$work/strace"
  awk -v d=$deliveries '$1 ~ /^[0-9.]+$/ && $NF != "total" && $4 / d >= 0.05 { printf "%s %.1f\n", $NF, $4 / d }' \
    "$work/strace" | sort -k2,2nr | tr '\n' ' ' | sed 's/^/  per delivery: /; s/ $/\n/'
done
