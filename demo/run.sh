#!/usr/bin/env bash
# The demo node 2:5020/100 from start to finish: two files with their TICs
# arrive from the hub 2:5020/1, a sysop asks the robot for the list of
# areas, and K-Rov runs as a node runs it: -Scan files the files into
# their areas, -Toss forwards them to the downlinks 2:5020/2 and 2:5020/3,
# -Mgr answers the request. Then a tour of what each run left behind.
#
# The node runs in a temporary copy of demo/node, removed at the end; the
# source tree is left as it was.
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
node=$work/k-rov
cp -R "$demo_dir/node" "$node"
# The sample files place the node in /fido/k-rov; here it lives in $node.
sed -i "s|/fido/k-rov|$node|g" "$node/K-ROV.CTL" "$node/K-ROV.TBL"
# K-Rov finds its own files in the directory it is started from.
ln -s "$binary" "$node/k-rov"
cd "$node"

if [ -t 1 ]; then bold=$'\033[1m' plain=$'\033[0m'; else bold='' plain=''; fi
title() { printf '\n%s==== %s%s\n' "$bold" "$*" "$plain"; }
# K-Rov's text files end their lines with CR LF, and its log marks lines
# with the bytes 0x04 (a milestone), 0x10 (one action done) and 0xC4 (a
# line), which a terminal of today does not show: they appear as *, > and -.
readable() { tr -d '\r' | tr '\004\020\304' '*>-'; }
show() {
  printf -- '---- %s\n' "$1"
  readable < "$1"
}
# On the console, a progress line ends with a bare CR and the next line
# overwrites it; here only what stays visible is shown.
krov() {
  printf '\n$ k-rov %s\n' "$*"
  ./k-rov "$@" 2>&1 | sed 's/.*\r//' | readable
}

# A stored netmail message (FTS-0001): a header of fixed fields, 190 bytes,
# then the text, whose lines end with CR, and a NUL.
text_field() { printf '%s' "$1"; head -c $(($2 - ${#1})) /dev/zero; }
word_field() { printf "\\$(printf %03o $(($1 & 255)))\\$(printf %03o $(($1 >> 8)))"; }
request_list() {
  text_field "Sysop of 2:5020/2" 36   # from
  text_field "K-Rov" 36               # to: the robot
  text_field "SECRET" 72              # subject: the password of 2:5020/2
  text_field "12 Dec 26  10:00:00" 20 # date
  for word in 0 100 2 0 5020 5020 2 2 0 0 0 1 0; do
    word_field "$word" # times read, to node, from node, cost, from net,
  done                 # to net, to zone, from zone, points, reply, Private
  printf '\001INTL 2:5020/100 2:5020/2\r%%LIST\r--- \r\000'
}
# Header fields of a stored message, and its text with the control lines
# (they begin with 0x01) shown with a leading @.
field() { dd if="$1" bs=1 skip="$2" count="$3" 2>/dev/null | tr -d '\000'; }
word() { od -An -tu2 -j "$2" -N2 "$1" | tr -d ' '; }
show_message() {
  printf -- '---- %s\n' "$1"
  printf 'From:    %s, %s:%s/%s.%s\n' "$(field "$1" 0 36)" \
    "$(word "$1" 178)" "$(word "$1" 172)" "$(word "$1" 168)" "$(word "$1" 182)"
  printf 'To:      %s, %s:%s/%s.%s\n' "$(field "$1" 36 36)" \
    "$(word "$1" 176)" "$(word "$1" 174)" "$(word "$1" 166)" "$(word "$1" 180)"
  printf 'Subject: %s\n\n' "$(field "$1" 72 72)"
  tail -c +191 "$1" | tr -d '\000\n' | tr '\r\001' '\n@'
  echo
}
listing() {
  local dir=$1
  if [ -z "$(ls -A "$dir" 2>/dev/null)" ]; then
    printf '%-12s (empty)\n' "$dir/"
  else
    (cd "$dir" && find . -type f | sed "s|^\./|$dir/|" | sort)
  fi
}

title "The demo node 2:5020/100: its configuration and area table"
echo "K-ROV.CTL and K-ROV.TBL are commented samples; the areas:"
grep -E '^(Path|Entry|Area|EchoTag|Uplinks|Downlinks)' K-ROV.TBL | sed 's/ *;.*//'
echo "and the linked systems:"
grep -E '^Node' K-ROV.CTL | sed 's/ *;.*//'

title "1. The mailer has received two files with their TICs from 2:5020/1"
mkdir -p INBOUND NETMAIL/IN NETMAIL/OUT
cp "$demo_dir/arrivals/"* INBOUND/
listing INBOUND
show INBOUND/KR1A0001.TIC

title "2. The sysop of 2:5020/2 asks the robot for the list of areas"
request_list > NETMAIL/IN/1.MSG
show_message NETMAIL/IN/1.MSG

title "3. K-Rov files the received files into their areas"
krov -Scan

title "4. K-Rov forwards them to the downlinks"
krov -Toss

title "5. K-Rov answers the robot request"
krov -Mgr

title "Tour: the log of the three runs (K-ROV.LOG)"
readable < K-ROV.LOG

title "Tour: the areas and their file lists"
listing AREAS
show AREAS/UTILS/FILES.BBS
show AREAS/BOOKS/FILES.BBS
show NEWFILES.TXT

title "Tour: the outbound that the mailer (binkd) sends from"
echo "Flow files: one line per file to send; \"^\" means: delete once sent."
echo "139C0002 is net 5020 node 2 in hexadecimal; .DLO direct, .HLO hold."
listing BINKOUT
for flow in BINKOUT/*.?LO; do
  [ -e "$flow" ] || continue
  show "$flow"
done
first_tic=$(ls OUTBOUND/*.TIC 2>/dev/null | head -n 1 || true)
if [ -n "$first_tic" ]; then
  echo "A TIC written for a downlink: its own From, To, Pw, a new Path line"
  echo "and the SEEN-BY of everyone who has the file now."
  show "$first_tic"
fi

title "Tour: the reply of the robot in MAIL_OUT"
for reply in NETMAIL/OUT/*.msg; do
  [ -e "$reply" ] || continue
  show_message "$reply"
done

title "Tour: what is left"
listing INBOUND
listing NETMAIL/IN
listing BADTICS
listing DELAYED
listing TICS
echo
echo "The node directory was $node; it is removed now."
