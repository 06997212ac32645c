#!/usr/bin/env bash
# Runs each fuzz target of a fuzz build for a bounded time, starting from
# its seed corpus in tests/fuzz/corpus/<target>/ (never written to: new
# inputs go to BUILD/corpus/<target>/). A finding (crash, leak, timeout,
# failed check) is kept in BUILD/findings/ and fails the run.
# Usage: run.sh BUILD_DIR SECONDS [TARGET...]
set -uo pipefail
build=$(cd "$1" && pwd)
seconds=$2
shift 2
seeds="$(cd "$(dirname "$0")" && pwd)/corpus"
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for program in "$build"/*_fuzz; do targets+=("$(basename "$program")"); done
fi

mkdir -p "$build/findings" "$build/logs"
failed=()
summary=()
for target in "${targets[@]}"; do
  corpus="$build/corpus/$target"
  mkdir -p "$corpus"
  seed_dir="$seeds/${target%_fuzz}"
  [ -d "$seed_dir" ] || seed_dir=""
  log="$build/logs/$target.log"
  echo "== $target: $seconds s"
  "$build/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -max_len=65536 -print_final_stats=1 -artifact_prefix="$build/findings/$target-" \
    "$corpus" $seed_dir >"$log" 2>&1
  status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
  files=$(find "$corpus" -type f | wc -l)
  summary+=("$(printf '%-22s %6s s %10s runs %7s exec/s %6s corpus files' \
    "$target" "$seconds" "${runs:-?}" "${rate:-?}" "$files")")
  if [ $status -ne 0 ]; then
    failed+=("$target")
    tail -n 40 "$log"
  fi
done
printf '%s\n' "${summary[@]}"
if [ ${#failed[@]} -gt 0 ]; then
  echo "Findings in: ${failed[*]} (inputs in $build/findings/)" >&2
  exit 1
fi
