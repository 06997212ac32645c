#!/usr/bin/env bash
# Runs the demo node: copies demo/node to a temporary directory, links the
# given k-rov binary into it (so its program directory is the node) and
# shows a few runs from start-up to finish. The source tree is left as it
# was.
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

show() {
  printf '\n======== %s\n' "$1"
  tr -d '\r' < "$1"
}

run -?                  # the usage text
run -xyz                # a wrong switch: its line, then the usage text
show K-ROV.TBL          # the table as the sysop wrote it
run -Toss -Scan -Debug  # start-up, the modes in their fixed order, shut-down
run -Sort               # the areas in the order of their tags
show K-ROV.TBL          # rewritten in the standard layout
printf '\n======== areas of K-ROV.T@@, the table as it was before -Sort\n'
grep '^ Area ' K-ROV.T@@ | tr -d '\r'

# K-ROV.BIN is the run lock: while another program holds it (here flock,
# as a running k-rov would), a second run stops and changes nothing.
if command -v flock >/dev/null; then
  printf '\n======== k-rov -Scan while K-ROV.BIN is held\n'
  status=0
  flock K-ROV.BIN ./k-rov -Scan 2>&1 || status=$?
  printf '======== exit status %d\n' "$status"
fi

printf '\n======== node directory after the runs\n'
find . -mindepth 1 | sort
show K-ROV.LOG
