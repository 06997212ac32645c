#!/usr/bin/env bash
# Runs the test suite of a sanitizer build; fails on a failed test or on any
# sanitizer report, also one from a k-rov process a test started.
# Usage: run_suite.sh BUILD_DIR JOBS
set -uo pipefail
build=$1
jobs=${2:-2}
reports="$(cd "$build" && pwd)/sanitizer"
rm -rf "$reports"
mkdir -p "$reports"
asan="log_path=$reports/asan:detect_leaks=1:strict_string_checks=1"
export ASAN_OPTIONS="$asan:detect_stack_use_after_return=1:check_initialization_order=1"
export UBSAN_OPTIONS="log_path=$reports/ubsan:print_stacktrace=1:halt_on_error=1"
# Bounds on time mean nothing under the sanitizers: the perf label is left out.
(cd "$build" && ctest --output-on-failure -j"$jobs" -LE perf)
status=$?
if compgen -G "$reports/*" >/dev/null; then
  echo "Sanitizer reports:" >&2
  cat "$reports"/* >&2
  status=1
fi
exit $status
