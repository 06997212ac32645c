#!/usr/bin/env bash
# Runs the demo node: copies demo/node to a temporary directory, links the
# given k-rov binary into it (so its program directory is the node) and
# shows a few runs. The source tree is left as it was.
#   usage: bash demo/run.sh path/to/k-rov
set -euo pipefail

if [ $# -ne 1 ] || [ ! -x "$1" ]; then
  echo "usage: $0 path/to/k-rov" >&2
  exit 2
fi
binary=$(realpath "$1")
demo_dir=$(cd "$(dirname "$0")" && pwd)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
node=$work/node
cp -R "$demo_dir/node" "$node"
mkdir -p "$node/INBOUND" "$node/NETMAIL"
ln -s "$binary" "$node/k-rov"
cd "$node"

# Shows the command, its console output (standard error and output) and
# its exit status.
run() {
  printf '\n======== k-rov %s\n' "$*"
  local status=0
  ./k-rov "$@" 2>&1 || status=$?
  printf '======== exit status %d\n' "$status"
}

run -?                  # the usage text
run -xyz                # a wrong switch: its line, then the usage text
run -Toss -Scan -Debug  # a start-up; the modes run in their fixed order

printf '\n======== node directory after the runs\n'
find . -mindepth 1 | sort
if [ -f K-ROV.LOG ]; then
  printf '\n======== K-ROV.LOG\n'
  cat K-ROV.LOG
fi
