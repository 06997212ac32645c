#!/usr/bin/env bash
# examples/binkd.cfg at work, with the real binkd on a loopback port: the
# hub 2:5020/1 calls the node 2:5020/100 and sends it the demo's two files
# with their TICs; the node's binkd, configured by examples/binkd.cfg (its
# paths moved into a scratch directory, its node lines pointed at
# loopback), runs K-Rov by its exec line; K-Rov files them and puts them
# into the file boxes of 2:5020/2 (+B, short names) and 2:5020/3 (+9 +H,
# long names, hold); then both downlinks call and binkd's `filebox' line
# sends them what their boxes hold.
#   usage: tests/package/check_binkd_example.sh path/to/k-rov
# Exit status 77 (skipped) when binkd is not installed.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
if [ $# -ne 1 ] || [ ! -x "$1" ]; then
  echo "usage: $0 path/to/k-rov" >&2
  exit 2
fi
binary=$(realpath "$1")
binkd=$(command -v binkd || ls /usr/sbin/binkd 2>/dev/null || true)
if [ -z "$binkd" ]; then
  echo "binkd is not installed (apt-get install binkd): skipped"
  exit 77
fi

work=$(mktemp -d)
server=
cleanup() {
  if [ -n "$server" ]; then
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  for log in "$work"/*/binkd.log "$work"/spool/binkd "$work"/node/K-ROV.LOG; do
    [ -f "$log" ] && { echo "---- $log"; tr -d '\r' < "$log"; } >&2
  done
  exit 1
}
# Waits up to ten seconds for a text in a file.
wait_for() {
  for _ in $(seq 100); do
    grep -qsF -- "$2" "$1" && return 0
    sleep 0.1
  done
  return 1
}
# A port nothing listens on.
port=
for _ in $(seq 50); do
  candidate=$((20000 + RANDOM % 20000))
  if ! (exec 3<>"/dev/tcp/127.0.0.1/$candidate") 2>/dev/null; then
    port=$candidate
    break
  fi
done
[ -n "$port" ] || fail "no free port on 127.0.0.1"

# The node 2:5020/100: the demo node with its downlinks on boxes, and
# K-Rov's directories where examples/binkd.cfg has binkd's.
spool=$work/spool
node=$work/node
mkdir -p "$spool"/{inb,insecure,inb-tmp,outb,boxes}
cp -R "$source_dir/demo/node" "$node"
sed -i -e "s|/fido/k-rov|$node|g" \
  -e "s|^INBOUND .*|INBOUND $spool/inb/|" -e "s|^BinkOutBOUND .*|BinkOutBOUND $spool/outb/|" \
  -e "s|^\(Node  2:5020/2 .*\) +I |\1 +B |" -e "s|^\(Node  2:5020/3 .*\) +I +H|\1 +9 +H|" \
  "$node/K-ROV.CTL" "$node/K-ROV.TBL"
echo "FileBoxes $spool/boxes/" >>"$node/K-ROV.CTL"
grep -q "^Node  2:5020/2 .* +B " "$node/K-ROV.CTL" && grep -q "^Node  2:5020/3 .* +9 +H" "$node/K-ROV.CTL" ||
  fail "the demo's Node lines changed; this check needs updating"
ln -s "$binary" "$node/k-rov"

# Its binkd: examples/binkd.cfg with the scratch paths, loopback links.
sed -e "s|/var/spool/ftn|$spool|g" -e "s|/var/log/binkd|$spool|g" -e "s|/run/ftn|$spool|g" \
  -e "s|/fido/k-rov|$node|g" -e '/^node /d' "$source_dir/examples/binkd.cfg" >"$spool/binkd.cfg"
cat >>"$spool/binkd.cfg" <<END
listen 127.0.0.1:$port
node 2:5020/1@fidonet - UPLINKPW
node 2:5020/2@fidonet - SECRET
node 2:5020/3@fidonet - POINTS
END
grep -q "^exec \"$node/k-rov -Scan -Toss\" \*.tic$" "$spool/binkd.cfg" || fail "no exec line"
grep -q "^filebox $spool/boxes$" "$spool/binkd.cfg" || fail "no filebox line"

# A system that calls the node: its own small binkd configuration.
caller() { # name address password
  mkdir -p "$work/$1"/{inb,insecure,outb}
  cat >"$work/$1/binkd.cfg" <<END
domain fidonet $work/$1/outb 2
address $2@fidonet
sysname "$1"
sysop "Sysop"
location "Loopback"
nodeinfo TCP,BINKP
log $work/$1/binkd.log
loglevel 4
conlog 0
inbound $work/$1/inb
inbound-nonsecure $work/$1/insecure
node 2:5020/100@fidonet 127.0.0.1:$port $3
END
}
caller hub 2:5020/1 UPLINKPW
caller bbs 2:5020/2 SECRET
caller point 2:5020/3 POINTS
# The hub sends the demo's arrivals (flow file of 2:5020/100: 139c0064).
cp "$source_dir/demo/arrivals/"* "$work/hub/"
for file in "$work/hub/"*.*; do echo "$file"; done >"$work/hub/outb/139c0064.flo"

"$binkd" -s "$spool/binkd.cfg" >/dev/null 2>&1 &
server=$!
wait_for "$spool/binkd" "listen on" || fail "the node's binkd does not listen"
call() { timeout 60 "$binkd" -p -P 2:5020/100 "$work/$1/binkd.cfg" >/dev/null 2>&1 || fail "$1's call failed"; }

call hub
# binkd runs K-Rov after the session; its finish line ends the wait.
wait_for "$node/K-ROV.LOG" "K-Rov finished" || fail "binkd did not run K-Rov by its exec line"
for box in 024SS002.00/HEXVIEW.TXT 024SS002.00/ROAD.TXT 2.5020.3.0.H/HEXVIEW.TXT; do
  [ -f "$spool/boxes/$box" ] || fail "K-Rov did not put $box"
done

call bbs
call point
expect_received() { # caller, files
  local who=$1
  shift
  for file in "$@"; do
    cmp -s "$work/$who/inb/$file" "$source_dir/demo/arrivals/$file" || fail "$who did not get $file"
  done
  [ "$(find "$work/$who/inb" -maxdepth 1 -iname '*.tic' | wc -l)" -eq $# ] || fail "$who did not get $# TICs"
}
expect_received bbs HEXVIEW.TXT ROAD.TXT
expect_received point HEXVIEW.TXT
# binkd deletes what it sent from the boxes.
left=$(find "$spool/boxes" -type f)
[ -z "$left" ] || fail "left in the boxes: $left"
echo "examples/binkd.cfg: exec line ran K-Rov, filebox sent its +B and +9 boxes"
