#!/usr/bin/env python3
"""Sorts framework/ into folders by role, and the tests of the framework and
of the importers into folders that mirror their code, from the tables below.

    scripts/dev/relayout.py [--dry-run]

Run it from anywhere inside a clean work tree. It moves each file named in a
table with `git mv` and rewrites every include of a moved file in the whole
tree: `#include "framework/KRFile.h"` becomes
`#include "framework/model/KRFile.h"` in the code, the tests, the
benchmarks, the fuzz drivers and the generators, and an include of a sibling
by its bare name ("mux_fakes.h") follows the file that moved away from it or
beside it. CMake needs nothing: the source and test lists are globs of the
folders.

It can run again at any time. A file already in its folder is left alone; a
file the tables do not name stays where it is and is listed at the end, to be
given a row and the script run again. After it: build, run the tests, and
commit the result. Once no branch written against the flat layout is left
to merge, the script has done its work and can go.
"""

import os
import re
import subprocess
import sys

# framework/<folder>/: each name moves with its .h and .cpp.
FRAMEWORK = {
    # The model of a movie file: the file object, its tracks of each kind,
    # chapters, tags and their services, artwork. (KRMetadataTags.cpp joins
    # KRMetadata.cpp once it is here; until then it moves beside it.)
    "model": [
        "KRFile", "KRTrack", "KRAudioTrack", "KRVideoTrack", "KRSubtitleTrack", "KRChapterTrack",
        "KRMetadata", "KRMetadataTags", "KRMetadataServices", "KRTagValues", "KRImage", "KRImageCodec",
    ],
    # Moving samples from their sources into the MP4 file: the importer as
    # the framework sees it, the queue between threads, the sample, the
    # muxers and the helpers on an open MP4 file.
    "mux": ["KRFileImporter", "KRFifo", "KRSampleBuffer", "KRMuxer", "KRMP4Muxer", "KRMP4Utilities"],
    # What a save converts or makes: audio to AAC and the downmix, bitmap
    # subtitles to text and their recognition, chapter previews.
    "convert": [
        "KRConverterProtocol", "KRConverters", "KRAudioConverter", "ChannelDownmix", "KRBitmapSubConverter",
        "KROCRWrapper", "KRVobSubPackets", "KRChaptersPreview",
    ],
    # Text: subtitle and chapter text files, timed-text samples and styles,
    # time strings, the HTML-like tag reader.
    "text": ["KRSubtitleText", "KRTx3gSample", "KRTextSample", "KRStyle", "KRTimeStrings", "KRChapterText",
             "KRHtmlParser"],
    # What is kept: keyed archives, property lists, settings, where the
    # program's resources are.
    "store": ["KRKeyedArchiver", "KRPropertyList", "KRSettings", "KRResourceLocator"],
    # What every part uses: errors, named threads, languages, Mac Roman,
    # formats and codec configurations, frame helpers, the generated tables.
    "base": ["KRError", "KRThread", "KRLanguages", "KRMacRoman", "KRFormats", "KRAudioSpecificConfig",
             "KRFrameUtilities", "KRGeneratedTables"],
}

# tests/framework/<folder>/: each name moves with its .cpp and .h. "." keeps
# the helpers that tests of several folders share at the top.
FRAMEWORK_TESTS = {
    ".": ["file_test_support"],
    "model": [
        "file_open_test", "file_save_test", "file_cancel_threads_test", "file_copy_cancel_threads_test", "mux_fakes", "track_base_test",
        "video_audio_tracks_test", "subtitle_track_test", "chapter_track_test", "metadata_test",
        "metadata_tags_test", "tag_values_test", "image_test", "image_threads_test",
    ],
    "mux": ["muxer_test", "fifo_threads_test", "mp4_utilities_test", "sample_buffer_test"],
    "convert": [
        "audio_converter_test", "bitmap_sub_converter_test", "converters_threads_test", "converter_fakes",
        "downmix_test", "vobsub_packets_test", "frame_grabber_test", "frame_grabber_threads_test",
    ],
    "text": ["subtitle_text_test", "tx3g_sample_test", "text_sample_test", "time_strings_test",
             "chapter_text_test", "html_parser_test"],
    "store": ["keyed_archiver_test", "property_list_test", "settings_test"],
    "base": ["formats_test", "languages_test", "mac_roman_test", "named_thread_threads_test",
             "frame_utilities_test"],
}

# tests/importers/<folder>/, the importers' own subfolders. "." holds the
# tests of the importers' shared top (base, factory, codec records, the
# standalone set) and those that run a whole save across importers.
IMPORTER_TESTS = {
    ".": [
        "codec_records_test", "importer_base_threads_test", "importer_factory_test",
        "standalone_importers_threads_test", "standalone_test_support", "stream_test_support",
        "movie_stream_importers_threads_test", "remux_support", "remux_saves_test", "audio_conversion_test",
        "bitmap_subtitles_test", "chapter_previews_test", "conversion_cancel_threads_test",
        "save_warnings_threads_test", "sample_memory_threads_test",
    ],
    "cc": ["cc_importer_test"],
    "elementary": ["elementary_audio_test"],
    "h264": ["h264_bit_writer", "h264_nal_units_test", "h264_parser_test", "h264_streams_test"],
    "mp4": ["mp4_importer_test", "mp4_importer_threads_test"],
    "mpegts": ["mpegts_importer_test"],
    "quicktime": ["quicktime_importer_test"],
    "rawaudio": ["raw_audio_importer_test"],
    "rawh264": ["h264_importer_test"],
    "srt": ["srt_importer_test"],
    "vobsub": ["vobsub_importer_test"],
}

# (folder, table, suffixes a name stands for)
TABLES = [
    ("framework", FRAMEWORK, (".h", ".cpp")),
    ("tests/framework", FRAMEWORK_TESTS, (".cpp", ".h")),
    ("tests/importers", IMPORTER_TESTS, (".cpp", ".h")),
]

CODE_SUFFIXES = (".h", ".hpp", ".c", ".cc", ".cpp", ".mm")
# Besides the code: the generator that writes include lines, the build and
# fixture scripts and the pages that name a file by its path.
REWRITTEN_SUFFIXES = CODE_SUFFIXES + (".py", ".sh", ".cmake", ".txt", ".md")
INCLUDE = re.compile(r'(#\s*include\s*")([^"]+)(")')
THIS_SCRIPT = "scripts/dev/relayout.py"


def git(*args, capture=True):
    result = subprocess.run(["git", *args], check=True, text=True,
                            stdout=subprocess.PIPE if capture else None)
    return result.stdout if capture else ""


def plan_moves(root):
    """{old path: new path} for the files to move now, and the lists of what
    is already in place, missing, and unknown (repository-relative paths)."""
    moves, placed, missing, unknown = {}, [], [], []
    for top, table, suffixes in TABLES:
        named = set()
        for folder, names in table.items():
            for name in names:
                found = False
                for suffix in suffixes:
                    file = name + suffix
                    named.add(file)
                    old = f"{top}/{file}"
                    new = old if folder == "." else f"{top}/{folder}/{file}"
                    if os.path.isfile(os.path.join(root, new)):
                        found = True
                        if new != old:
                            placed.append((old, new))
                        if new != old and os.path.isfile(os.path.join(root, old)):
                            raise SystemExit(f"both {old} and {new} exist; sort them out by hand first")
                    elif os.path.isfile(os.path.join(root, old)):
                        found = True
                        moves[old] = new
                if not found:
                    missing.append(f"{top}/{name}.*")
        for entry in sorted(os.listdir(os.path.join(root, top))):
            if os.path.isfile(os.path.join(root, top, entry)) and entry.endswith(CODE_SUFFIXES) \
                    and entry not in named:
                unknown.append(f"{top}/{entry}")
    return moves, placed, missing, unknown


def spelled(target, includer):
    """How `includer` names `target`: by the bare name beside it, else from
    the repository root (the spelling of the layers and of the tests)."""
    if os.path.dirname(target) == os.path.dirname(includer):
        return os.path.basename(target)
    return target


def rewrite(root, moves, placed, dry_run):
    """Rewrites the names of moved files across the tree; answers the files
    it changed."""
    # Every file the tables have put in a folder, now or in an earlier run,
    # by its old path from the root: that is how includes and comments name
    # it ("framework/KRFile.h", "tests/importers/h264_bit_writer.h").
    where = dict(placed)
    where.update(moves)
    old_path = re.compile(r"(?<![\w/.-])(" + "|".join(re.escape(p) for p in sorted(where, key=len, reverse=True))
                          + r")(?![\w/.-])") if where else None
    changed = []
    for path in git("ls-files", "-z").split("\0"):
        if not path or path == THIS_SCRIPT or not path.endswith(REWRITTEN_SUFFIXES):
            continue
        if not os.path.isfile(os.path.join(root, path)):
            continue
        now = moves.get(path, path)
        with open(os.path.join(root, path), encoding="utf-8") as f:
            text = f.read()

        def bare(match):
            # A name beside the includer as the tree stands before this run:
            # it keeps pointing at the same file when either of them moves.
            name = match.group(2)
            if "/" in name:
                return match.group(0)
            beside = os.path.normpath(os.path.join(os.path.dirname(path), name))
            if beside not in moves and (now == path or not os.path.isfile(os.path.join(root, beside))):
                return match.group(0)
            return match.group(1) + spelled(moves.get(beside, beside), now) + match.group(3)

        new_text = INCLUDE.sub(bare, text)
        if old_path:
            new_text = old_path.sub(lambda m: where[m.group(1)], new_text)
        if new_text != text:
            changed.append(now)
            if not dry_run:
                with open(os.path.join(root, path), "w", encoding="utf-8") as f:
                    f.write(new_text)
    return changed


def main(argv):
    dry_run = "--dry-run" in argv[1:]
    root = git("rev-parse", "--show-toplevel").strip()
    os.chdir(root)
    if git("status", "--porcelain") and not dry_run:
        raise SystemExit("the work tree has changes; commit them first, so that this run is one step")
    moves, placed, missing, unknown = plan_moves(root)
    # The includes are read and rewritten where the files are now; the
    # moves follow.
    changed = rewrite(root, moves, placed, dry_run)
    for old, new in sorted(moves.items()):
        print(f"move {old} -> {new}")
        if not dry_run:
            os.makedirs(os.path.dirname(new), exist_ok=True)
            git("mv", old, new)
    if not dry_run and changed:
        git("add", "--", *changed)
    print(f"{len(moves)} files moved, {len(placed)} already in place, includes rewritten in {len(changed)} files")
    for name in missing:
        print(f"named in a table but not in the tree: {name}")
    for name in unknown:
        print(f"not in a table, left where it is: {name}")
    if not dry_run:
        top = sorted(e for e in os.listdir("framework")
                     if os.path.isfile(os.path.join("framework", e)) and e.endswith(CODE_SUFFIXES))
        print(f"code files left at framework/'s top: {len(top)}" + (f" ({', '.join(top)})" if top else ""))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
