#!/usr/bin/env python3
"""Describes a Matroska file the way mkvtoolnix sees it, one fact per line.

    mkv_oracle.py FILE

The lines come from `mkvmerge -J` (segment information, tracks, attachments)
and from the XML of `mkvextract chapters` and `mkvextract tags`; the parser's
tests print the same lines from what the parser read and compare the two.
The stored duration comes as a line of its own ("duration=NS"): the parser
replaces it by the measured one, so tests compare it with a tolerance.
"""
import datetime
import json
import subprocess
import sys
import xml.etree.ElementTree as ET

EPOCH_2001 = datetime.datetime(2001, 1, 1, tzinfo=datetime.timezone.utc)
TYPES = {"video": 1, "audio": 2, "subtitles": 17}


def run(argv):
    return subprocess.run(argv, check=True, capture_output=True).stdout


def flag(value):
    return "1" if value else "0"


def text(node, name, default=""):
    child = node.find(name)
    return child.text or "" if child is not None else default


def xml_of(path, what):
    out = run(["mkvextract", path, what, "/dev/stdout"])
    out = out.decode("utf-8-sig").strip()
    if not out:
        return None
    return ET.fromstring(out.encode("utf-8"))


def clock_ns(value):
    hours, minutes, seconds = value.split(":")
    whole, _, fraction = seconds.partition(".")
    fraction = (fraction + "000000000")[:9]
    return ((int(hours) * 60 + int(minutes)) * 60 + int(whole)) * 1000000000 + int(fraction)


def chapter_lines(atom, path, lines):
    displays = []
    for display in atom.findall("ChapterDisplay"):
        displays.append("%s/%s:%s" % (text(display, "ChapterLanguage"), text(display, "ChapterCountry"),
                                      text(display, "ChapterString")))
    end = text(atom, "ChapterTimeEnd")
    lines.append("chapter %s uid=%s start=%d end=%d hidden=%s enabled=%s displays=%s" % (
        path, text(atom, "ChapterUID", "0"), clock_ns(text(atom, "ChapterTimeStart", "00:00:00")),
        clock_ns(end) if end else 0, flag(text(atom, "ChapterFlagHidden", "0") == "1"),
        flag(text(atom, "ChapterFlagEnabled", "1") == "1"), "|".join(displays)))
    for i, child in enumerate(atom.findall("ChapterAtom")):
        chapter_lines(child, "%s.%d" % (path, i), lines)


def main(path):
    info = json.loads(run(["mkvmerge", "-J", path]))
    props = info["container"]["properties"]
    lines = []
    for key, name in (("title", "title"), ("muxing_application", "muxing_app"),
                      ("writing_application", "writing_app"), ("segment_uid", "segment_uid")):
        if key in props:
            lines.append("%s=%s" % (name, props[key]))
    if "duration" in props:
        lines.append("duration=%d" % props["duration"])
    if "date_utc" in props:
        date = datetime.datetime.strptime(props["date_utc"], "%Y-%m-%dT%H:%M:%SZ")
        date = date.replace(tzinfo=datetime.timezone.utc)
        lines.append("date_utc=%d" % int((date - EPOCH_2001).total_seconds()))

    for track in info["tracks"]:
        p = track["properties"]
        fields = ["number=%d" % p["number"], "uid=%d" % p["uid"], "type=%d" % TYPES[track["type"]],
                  "codec=%s" % p["codec_id"], "language=%s" % p.get("language", "eng"),
                  "name=%s" % p.get("track_name", ""), "default=%s" % flag(p["default_track"]),
                  "enabled=%s" % flag(p["enabled_track"])]
        if p.get("default_duration"):
            fields.append("default_duration=%d" % p["default_duration"])
        if track["type"] == "video":
            fields.append("pixels=%s" % p["pixel_dimensions"])
            fields.append("display=%s" % p["display_dimensions"])
        if track["type"] == "audio":
            fields.append("rate=%d" % int(p["audio_sampling_frequency"]))
            fields.append("channels=%d" % p["audio_channels"])
        fields.append("private=%s" % p.get("codec_private_data", ""))
        lines.append("track %d %s" % (track["id"], " ".join(fields)))

    chapters = xml_of(path, "chapters")
    if chapters is not None:
        for e, edition in enumerate(chapters.findall("EditionEntry")):
            lines.append("edition %d uid=%s hidden=%s default=%s ordered=%s" % (
                e, text(edition, "EditionUID", "0"), flag(text(edition, "EditionFlagHidden", "0") == "1"),
                flag(text(edition, "EditionFlagDefault", "0") == "1"),
                flag(text(edition, "EditionFlagOrdered", "0") == "1")))
            for i, atom in enumerate(edition.findall("ChapterAtom")):
                chapter_lines(atom, "%d.%d" % (e, i), lines)

    tags = xml_of(path, "tags")
    if tags is not None:
        kinds = (("TrackUID", 0), ("ChapterUID", 1), ("AttachmentUID", 2), ("EditionUID", 3))
        for t, tag in enumerate(tags.findall("Tag")):
            targets = []
            for target in tag.find("Targets") if tag.find("Targets") is not None else []:
                for name, kind in kinds:
                    if target.tag == name:
                        targets.append("%d:%s" % (kind, target.text))
            lines.append("tag %d targets=%s" % (t, ",".join(targets)))
            simple_tags = [s for s in tag.findall("Simple") if s.find("String") is not None]
            for s, simple in enumerate(simple_tags):
                lines.append("tag %d simple %d name=%s value=%s language=%s" % (
                    t, s, text(simple, "Name"), text(simple, "String"), text(simple, "TagLanguage")))

    for a, attachment in enumerate(info.get("attachments", [])):
        lines.append("attachment %d name=%s mime=%s description=%s size=%d uid=%d" % (
            a, attachment.get("file_name", ""), attachment.get("content_type", ""),
            attachment.get("description", ""), attachment["size"], attachment["properties"]["uid"]))

    sys.stdout.write("".join(line + "\n" for line in lines))


if __name__ == "__main__":
    main(sys.argv[1])
