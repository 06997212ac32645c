#!/usr/bin/env python3
"""Builds a large K-Rov node for the benchmarks.

    make_node.py DIR --areas N --files N --tics N --downlinks N --per-area N
                     --requests N

The node 2:5020/100 carries N areas under AREAS/, each with its share of
the files. The downlinks fall into groups of --per-area systems, and the
areas take the groups in turn, so that each area has --per-area downlinks
and each downlink areas / groups areas. A third of the downlinks take
their files through flow files (+I), a third through file boxes (+B), a
third through TOBESENT.$$$ lists (+X). Every tenth area is a passthrough
area (+G). The uplink 2:5020/1 has sent the TICs and their files into
INBOUND; the downlinks have sent the requests into NETMAIL/IN, each about
an area it is linked to.

--methods gives the delivery flags the downlinks take in turn ("+I" alone:
every downlink by flow file), --file-size the size of each received file.
"""

import argparse
import os
import struct
import zlib

NODE = (2, 5020, 100)
UPLINK = (2, 5020, 1)
FIRST_DOWNLINK = 1000
METHODS = ("+I", "+B", "+X")


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def area_tag(n):
    return "AREA%04d" % n


def downlink_nodes(count):
    return [FIRST_DOWNLINK + i for i in range(count)]


def config(downlinks, methods):
    lines = [
        "ADDRESS 2:5020/100",
        "INBOUND INBOUND/",
        "OutBOUND OUTBOUND/",
        "BinkOutBOUND BINKOUT/",
        "FileBoxes BOXES/",
        "FlagsDir FLAGS/",
        "MAIL_IN NETMAIL/IN/",
        "MAIL_OUT NETMAIL/OUT/",
        "LogName K-ROV.LOG",
        "WaitPrompt 0",
        "FileList FILES.BBS",
        "FileListFormat ~12N ~D",
        "Node 2:5020/1 UPLINKPW A +A",
    ]
    for i, node in enumerate(downlinks):
        lines.append("Node 2:5020/%d PW%d A %s" % (node, node, methods[i % len(methods)]))
    return "".join(line + "\r\n" for line in lines).encode()


def groups_of(downlinks, per_area):
    count = max(1, len(downlinks) // per_area)
    return [downlinks[g * per_area:(g + 1) * per_area] for g in range(count)]


def area_table(areas, groups):
    out = []
    for a in range(areas):
        links = " ".join("2:5020/%d" % n for n in groups[a % len(groups)])
        flags = "+G" if a % 10 == 9 else ""
        out.append("Path AREAS/%s/\r\nArea %s\r\nGroup A\r\nComment Area %d\r\n"
                   "Uplinks 2:5020/1\r\nDownlinks %s\r\n" % (area_tag(a), area_tag(a), a, links))
        if flags:
            out.append("Flags %s\r\n" % flags)
        out.append("\r\n")
    return "".join(out).encode()


def file_body(name, size=None):
    unit = (name + " ").encode()
    if size is None:
        return unit * 8
    return (unit * (size // len(unit) + 1))[:size]


def make_areas(root, areas, files):
    for a in range(areas):
        d = os.path.join(root, "AREAS", area_tag(a))
        os.makedirs(d, exist_ok=True)
        listing = []
        for f in range(a, files, areas):
            name = "F%07d.ZIP" % f
            write(os.path.join(d, name), file_body(name))
            listing.append("%-12s Stored file number %d\r\n" % (name, f))
        write(os.path.join(d, "FILES.BBS"), "".join(listing).encode())


def tic_text(area, name, body):
    lines = [
        "Area %s" % area,
        "File %s" % name,
        "Desc New file %s" % name,
        "Size %d" % len(body),
        "Crc %08X" % (zlib.crc32(body) & 0xFFFFFFFF),
        "Origin 2:5020/1",
        "From 2:5020/1",
        "To K-Rov, 2:5020/100",
        "Path 2:5020/1 1700000000 Tue Nov 14 22:13:20 2023 UTC",
        "Seenby 2:5020/1",
        "Pw UPLINKPW",
    ]
    return "".join(line + "\r\n" for line in lines).encode()


def make_inbound(root, areas, tics, file_size):
    inbound = os.path.join(root, "INBOUND")
    os.makedirs(inbound, exist_ok=True)
    for t in range(tics):
        name = "N%07d.ZIP" % t
        body = file_body(name, file_size)
        write(os.path.join(inbound, name), body)
        write(os.path.join(inbound, "T%07d.TIC" % t), tic_text(area_tag(t % areas), name, body))


def message(subject, text, from_node):
    header = bytearray(190)
    for offset, width, value in ((0, 36, "Sysop"), (36, 36, "K-Rov"), (72, 72, subject),
                                 (144, 20, "01 Jan 24  10:00:00")):
        raw = value.encode()[:width]
        header[offset:offset + len(raw)] = raw
    struct.pack_into("<hhhhhhhhh", header, 166, NODE[2], from_node, 0, 5020, 5020,
                     2, 2, 0, 0)
    struct.pack_into("<H", header, 186, 0x0001)
    return bytes(header) + text.encode() + b"\0"


def make_requests(root, areas, groups, requests):
    inbox = os.path.join(root, "NETMAIL", "IN")
    os.makedirs(inbox, exist_ok=True)
    os.makedirs(os.path.join(root, "NETMAIL", "OUT"), exist_ok=True)
    downlinks = [node for group in groups for node in group]
    for r in range(requests):
        node = downlinks[r % len(downlinks)]
        g = (r % len(downlinks)) // len(groups[0])
        # An area of the requesting downlink's group.
        area = area_tag(g + len(groups) * (r % max(1, areas // len(groups))))
        body = "-%s\r+%s\r%%QUERY\r" % (area, area)
        text = "\x01MSGID: 2:5020/%d %08x\r%s" % (node, r, body)
        write(os.path.join(inbox, "%d.msg" % (r + 1)), message("PW%d" % node, text, node))


def main():
    p = argparse.ArgumentParser()
    p.add_argument("dir")
    p.add_argument("--areas", type=int, default=50)
    p.add_argument("--files", type=int, default=20000)
    p.add_argument("--tics", type=int, default=500)
    p.add_argument("--downlinks", type=int, default=20)
    p.add_argument("--per-area", type=int, default=20)
    p.add_argument("--requests", type=int, default=50)
    p.add_argument("--methods", default=" ".join(METHODS))
    p.add_argument("--file-size", type=int, default=None)
    a = p.parse_args()

    root = a.dir
    os.makedirs(root, exist_ok=True)
    downlinks = downlink_nodes(a.downlinks)
    groups = groups_of(downlinks, a.per_area)
    write(os.path.join(root, "K-ROV.CTL"), config(downlinks, a.methods.split()))
    write(os.path.join(root, "K-ROV.TBL"), area_table(a.areas, groups))
    make_areas(root, a.areas, a.files)
    make_inbound(root, a.areas, a.tics, a.file_size)
    make_requests(root, a.areas, groups, a.requests)
    for d in ("OUTBOUND", "BINKOUT", "BOXES", "FLAGS"):
        os.makedirs(os.path.join(root, d), exist_ok=True)


if __name__ == "__main__":
    main()
