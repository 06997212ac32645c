#!/usr/bin/env bash
# Checks the Debian package of K-Rov as a sysop would meet it: lintian
# finds no error in it; unpacked into a scratch root it holds a stripped
# usr/bin/k-rov of the package's version, the manual page, the copyright
# and the examples; and that k-rov, linked into a copy of the demo node,
# files the demo's two arrivals with -Scan -Toss and hands them to the
# downlinks' flow files.
#   usage: tests/package/check_deb.sh [k-rov_<version>_<arch>.deb | dir]
# (default: the newest k-rov_*.deb in build-deb, which `make deb` makes)
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/../.." && pwd)

deb=${1:-$source_dir/build-deb}
if [ -d "$deb" ]; then
  deb=$(ls -t "$deb"/k-rov_*.deb 2>/dev/null | head -n 1 || true)
fi
if [ -z "$deb" ] || [ ! -f "$deb" ]; then
  echo "no k-rov .deb found (make deb builds one)" >&2
  exit 2
fi
deb=$(realpath "$deb")
echo "checking $deb"

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
has_line() { # file, exact line (CR LF or LF)
  [ -f "$1" ] && tr -d '\r' < "$1" | grep -xF -- "$2" >/dev/null
}

# ---- lintian: warnings are shown, errors fail.
if command -v lintian >/dev/null; then
  lintian --fail-on error --tag-display-limit 0 "$deb" || fail "lintian reports errors"
else
  fail "lintian is missing (apt-get install lintian)"
fi

# ---- The unpacked package.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root=$work/root
dpkg-deb -x "$deb" "$root"
upstream=$(dpkg-deb -f "$deb" Version)
upstream=${upstream%-*}
binary=$root/usr/bin/k-rov
examples=$root/usr/share/doc/k-rov/examples

[ -x "$binary" ] || fail "usr/bin/k-rov missing or not executable"
if readelf -S "$binary" | grep '\.symtab' >/dev/null; then fail "usr/bin/k-rov is not stripped"; fi
for file in usr/share/man/man1/k-rov.1.gz usr/share/doc/k-rov/copyright; do
  [ -f "$root/$file" ] || fail "$file missing"
done
if [ -f "$root/usr/share/man/man1/k-rov.1.gz" ]; then
  zcat "$root/usr/share/man/man1/k-rov.1.gz" | grep "^\.TH K-ROV 1 .* \"K-Rov $upstream\"" >/dev/null ||
    fail "the manual page does not name version $upstream"
fi
grep -q "^License: Expat" "$root/usr/share/doc/k-rov/copyright" 2>/dev/null ||
  fail "copyright names no Expat (MIT) licence"
for file in binkd.cfg crontab k-rov.service k-rov.timer k-rov.logrotate README.md \
  node/README.md node/K-ROV.CTL node/K-ROV.TBL node/K-ROV.HLP node/K-ROV.LST node/K-ROV.QUE \
  node/nanotify.tpl node/nfnotify.tpl; do
  [ -f "$examples/$file" ] || fail "examples/$file missing (or compressed)"
done
for file in K-ROV.CTL K-ROV.TBL; do
  cmp -s "$examples/node/$file" "$source_dir/demo/node/$file" ||
    fail "examples/node/$file differs from demo/node/$file"
done

# The banner of a usage run names the package's version.
banner=$("$binary" -? 2>&1 | tr -d '\r' || true)
grep -qxF "K-Rov utility ver $upstream.NT" <<<"$banner" ||
  fail "k-rov -? shows no banner of version $upstream: $banner"

# ---- The packaged k-rov on a copy of the demo node: the node of
# demo/run.sh, with the hub's two files and TICs in its inbound.
node=$work/k-rov
cp -R "$source_dir/demo/node" "$node"
sed -i "s|/fido/k-rov|$node|g" "$node/K-ROV.CTL" "$node/K-ROV.TBL"
mkdir -p "$node/INBOUND" "$node/NETMAIL/IN" "$node/NETMAIL/OUT"
cp "$source_dir/demo/arrivals/"* "$node/INBOUND/"
ln -s "$binary" "$node/k-rov"
status=0
(cd "$node" && ./k-rov -Scan -Toss) >"$work/console" 2>&1 || status=$?
[ "$status" -eq 0 ] || fail "k-rov -Scan -Toss exited with $status: $(cat "$work/console")"

# Both files filed into their areas, unchanged, and listed.
cmp -s "$node/AREAS/UTILS/HEXVIEW.TXT" "$source_dir/demo/arrivals/HEXVIEW.TXT" ||
  fail "HEXVIEW.TXT not filed into AREAS/UTILS"
cmp -s "$node/AREAS/BOOKS/ROAD.TXT" "$source_dir/demo/arrivals/ROAD.TXT" ||
  fail "ROAD.TXT not filed into AREAS/BOOKS"
grep -q "^HEXVIEW\.TXT " "$node/AREAS/UTILS/FILES.BBS" || fail "HEXVIEW.TXT not in UTILS/FILES.BBS"
grep -q "^ROAD\.TXT " "$node/AREAS/BOOKS/FILES.BBS" || fail "ROAD.TXT not in BOOKS/FILES.BBS"

# Forwarded: UTILS to 2:5020/2 (direct) and 2:5020/3 (hold), BOOKS to
# 2:5020/2 only; each file followed by its TIC, which the mailer deletes.
flow_of() { { tr -d '\r' < "$1"; } 2>/dev/null || true; }
dlo=$(flow_of "$node/BINKOUT/139C0002.DLO")
hlo=$(flow_of "$node/BINKOUT/139C0003.HLO")
[ "$(sed -n '1p;3p' <<<"$dlo")" = "$node/AREAS/UTILS/HEXVIEW.TXT
$node/AREAS/BOOKS/ROAD.TXT" ] || fail "139C0002.DLO does not list both files: $dlo"
[ "$(sed -n 1p <<<"$hlo")" = "$node/AREAS/UTILS/HEXVIEW.TXT" ] ||
  fail "139C0003.HLO does not list HEXVIEW.TXT: $hlo"
[ "$(wc -l <<<"$dlo")" -eq 4 ] && [ "$(wc -l <<<"$hlo")" -eq 2 ] ||
  fail "flow files of unexpected length: $dlo / $hlo"
tics=$( (sed -n '2p;4p' <<<"$dlo"; sed -n 2p <<<"$hlo") | sed -n 's/^\^//p')
[ "$(wc -l <<<"$tics")" -eq 3 ] || fail "not three TICs in the flow files: $tics"
while read -r tic; do
  [ -n "$tic" ] || continue
  case $tic in "$node"/OUTBOUND/*.TIC) ;; *) fail "TIC outside OUTBOUND: $tic" ;; esac
  if [ -f "$tic" ]; then
    has_line "$tic" "From 2:5020/100" || fail "$tic is not from 2:5020/100"
    tr -d '\r' < "$tic" | grep "^Created .* by K-Rov.NT $upstream$" >/dev/null ||
      fail "$tic was not created by K-Rov.NT $upstream"
  else
    fail "TIC named in a flow file missing: $tic"
  fi
done <<<"$tics"
has_line "$(sed -n 2p <<<"$dlo" | sed 's/^\^//')" "File HEXVIEW.TXT" 2>/dev/null ||
  fail "the TIC after HEXVIEW.TXT does not name it"
has_line "$(sed -n 4p <<<"$dlo" | sed 's/^\^//')" "Area BOOKS" 2>/dev/null ||
  fail "the TIC after ROAD.TXT is not for BOOKS"

# Nothing refused, nothing left behind, the log says what was done.
for dir in INBOUND BADTICS TICS DELAYED; do
  [ -z "$(ls -A "$node/$dir" 2>/dev/null)" ] || fail "$dir not empty: $(ls -A "$node/$dir")"
done
log=$node/K-ROV.LOG
for line in \
  " "$'\x10'" K-Rov Scan: New file HEXVIEW.TXT (from 2:5020/1) moved to area UTILS." \
  " "$'\x10'" K-Rov Scan: New file ROAD.TXT (from 2:5020/1) moved to area BOOKS." \
  " "$'\x04'" K-Rov Toss: 3 file(s) appended to Bink outbound .?lo files." \
  " "$'\x04'" K-Rov Toss: 3 .TIC file(s) appended to Bink outbound .?lo files."; do
  has_line "$log" "$line" || fail "K-ROV.LOG lacks: $line"
done
{ tr -d '\r' < "$log"; } 2>/dev/null | grep "^ "$'\x04'" K-Rov ver $upstream.NT started " >/dev/null ||
  fail "K-ROV.LOG has no start line of version $upstream"
if grep -qs "^ ? " "$log"; then fail "K-ROV.LOG has warnings: $(grep "^ ? " "$log")"; fi

if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) of $deb failed" >&2
  exit 1
fi
echo "package $deb: lintian clean of errors, contents and a -Scan -Toss run as expected"
