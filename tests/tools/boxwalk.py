#!/usr/bin/env python3
"""An independent walker over the box structure of an ISO/MP4/QuickTime file.

It shares no code with the library: tests compare the library's tree with this
list. One line per box, in file order:

    <depth> <offset> <size> <type as 8 hexadecimal digits>

Top-level boxes have depth 0. The walker descends into the container boxes of
ISO/IEC 14496-12, QuickTime and the iTunes metadata layout, skipping the fixed
fields that stand before the children of full boxes and sample entries.
"""
import struct
import sys

# Boxes whose payload is a list of boxes right after the header.
PLAIN = {
    b"moov", b"trak", b"mdia", b"minf", b"stbl", b"dinf", b"edts", b"udta",
    b"mvex", b"moof", b"traf", b"mfra", b"tref", b"gmhd", b"sinf", b"schi",
    b"ilst", b"hnti", b"hinf", b"wave", b"tapt", b"clip", b"matt", b"imap",
    b"iprp", b"ipco", b"trgr",
}
# Full boxes (version and flags) whose children follow those 4 bytes.
FULL = {b"ipro"}
# Full boxes with an entry count before their children.
FULL_COUNTED = {b"stsd", b"dref"}
VIDEO_ENTRIES = {
    b"avc1", b"avc2", b"avc3", b"avc4", b"hvc1", b"hev1", b"mp4v", b"encv",
    b"s263", b"jpeg", b"mjpa", b"mjpb", b"raw ", b"rle ", b"SVQ1", b"SVQ3",
    b"ap4h", b"apcn", b"apch", b"apcs", b"apco", b"vp08", b"vp09", b"av01",
    b"dvh1", b"dvhe", b"mp4s_v",
}
AUDIO_ENTRIES = {
    b"mp4a", b"ac-3", b"ec-3", b"alac", b"enca", b"samr", b"sawb", b"Opus",
    b"fLaC", b"sowt", b"twos", b"lpcm", b"in24", b"in32", b"fl32", b"fl64",
    b".mp3", b"ulaw", b"alaw", b"ima4", b"dtsc", b"dtsh", b"dtsl",
}


def read_header(f, offset, end):
    f.seek(offset)
    head = f.read(8)
    if len(head) < 8:
        return None
    size, kind = struct.unpack(">I4s", head)
    header = 8
    if size == 1:
        large = f.read(8)
        if len(large) < 8:
            return None
        size = struct.unpack(">Q", large)[0]
        header = 16
    elif size == 0:
        size = end - offset
    if size < header or offset + size > end:
        return None
    return size, kind, header


def children_start(f, kind, start, header, size, parent):
    """Offset of the first child of a box, or None when it has no children."""
    body = start + header
    if kind in PLAIN:
        return body
    if kind == b"meta":
        # iTunes and ISO meta boxes are full boxes; QuickTime's is not.
        f.seek(body + 4)
        probe = f.read(4)
        if probe in (b"hdlr",):
            return body
        return body + 4
    if kind in FULL:
        return body + 4
    if kind in FULL_COUNTED:
        return body + 8
    if parent == b"ilst":
        return body  # an item holds its data, mean and name boxes
    if parent == b"stsd":
        if kind in VIDEO_ENTRIES:
            return body + 78
        if kind in AUDIO_ENTRIES:
            f.seek(body + 8)
            version = struct.unpack(">H", f.read(2))[0]
            return body + 28 + {1: 16, 2: 36}.get(version, 0)
        if kind == b"tx3g":
            return body + 38
        if kind in (b"mp4s", b"c608"):
            return body + 8
        if kind == b"rtp ":
            return body + 16
    return None


def walk(f, start, end, depth, parent, out):
    offset = start
    while offset + 8 <= end:
        found = read_header(f, offset, end)
        if found is None:
            return
        size, kind, header = found
        out.append((depth, offset, size, kind))
        first = children_start(f, kind, offset, header, size, parent)
        if first is not None and first <= offset + size:
            walk(f, first, offset + size, depth + 1, kind, out)
        offset += size


def main():
    if len(sys.argv) != 2:
        print("usage: boxwalk.py FILE", file=sys.stderr)
        return 2
    with open(sys.argv[1], "rb") as f:
        f.seek(0, 2)
        end = f.tell()
        out = []
        walk(f, 0, end, 0, b"", out)
    for depth, offset, size, kind in out:
        print(depth, offset, size, kind.hex())
    return 0


if __name__ == "__main__":
    sys.exit(main())
