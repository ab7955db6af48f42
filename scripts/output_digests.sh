#!/bin/sh
# output_digests.sh BUILD_DIR OUT_FILE: a fingerprint of what a build writes
# and reads, for proving that a change leaves the output as it was. Run it
# on the build before and after the change and compare the two files with
# cmp (or diff, to see which fixture differs); a line that differs is worth
# a second run of both, as a driver that races can differ from itself.
#
# For every source file among the generated fixtures (BUILD_DIR/fixtures,
# made by the make_fixtures test) that vantrel-remux reads, by extension,
# the build's vantrel-remux writes a new MP4 file, once as it is and once
# with --convert. A line of OUT_FILE records the driver's exit status, the
# SHA-256 of what the library's C interface reads from the file written
# (bin/mp4_dump: the movie, tracks, edits, decoder configurations, every
# sample's size, times, flags and bytes, chapters, tags; with the dumper's
# exit status) and the SHA-256 of the driver's standard error (with the
# temporary folder's name taken out). For every .mp4/.m4v/.m4a fixture
# another line records the reading of the fixture itself. Run bin/mp4_dump
# on a file by hand to see a reading. The lines are sorted.
#
# OUT_FILE.bytes has the SHA-256 of each file written, byte for byte. Those
# of a source with one track repeat from run to run; with several tracks
# they do not: the muxer takes the samples that each track's queue holds
# at each pass, so where one track's chunks fall among another's follows
# the reading thread's pace. Compare OUT_FILE, and OUT_FILE.bytes only for
# what repeats. OUT_FILE.stderr has what the driver printed on standard
# error, run by run.
#
# The wall clock stands still at 2026-01-01 00:00:00 UTC (libfaketime, from
# the package faketime) while the driver runs, so the creation and
# modification times it writes are the same from run to run; the monotonic
# clock runs on, as the driver's waits need. JOBS (default 4) files are
# processed at once. Needs a build with the tests (the default), in which
# both programs are in BUILD_DIR/bin.
set -eu

if [ "${1:-}" = "--one" ]; then
    # One source file: $2 driver, $3 dumper, $4 work folder, $5 fixtures, $6 file.
    driver=$2 dump=$3 work=$4 fixtures=$5 source=$6
    name=${source#"$fixtures"/}
    # The SHA-256 of the dumper's reading of a file, and its exit status.
    reading() {
        status=0
        "$dump" "$1" >"$1.dump" 2>/dev/null || status=$?
        printf '%s status %s' "$(sha256sum <"$1.dump" | cut -d' ' -f1)" "$status"
        rm -f "$1.dump"
    }
    case $source in
        *.mp4 | *.m4v | *.m4a)
            run=$(mktemp -d "$work/run.XXXXXX")
            ln -s "$source" "$run/source"
            printf 'read  %s dump %s\n' "$name" "$(reading "$run/source")"
            rm -rf "$run"
            ;;
    esac
    for mode in plain convert; do
        run=$(mktemp -d "$work/run.XXXXXX")
        set --
        [ "$mode" = convert ] && set -- --convert
        status=0
        (cd "$run" && LD_PRELOAD="$FAKETIME_LIB" FAKETIME='2026-01-01 00:00:00' FAKETIME_DONT_FAKE_MONOTONIC=1 \
            "$driver" "$@" "$source" out.mp4 >stdout 2>stderr) || status=$?
        bytes=- dumped=-
        if [ -f "$run/out.mp4" ]; then
            bytes=$(sha256sum <"$run/out.mp4" | cut -d' ' -f1)
            dumped=$(reading "$run/out.mp4")
        fi
        errors=$(sed "s|$run|TMP|g" "$run/stderr" | sha256sum | cut -d' ' -f1)
        printf 'remux %s %s status %s dump %s stderr %s\n' "$name" "$mode" "$status" "$dumped" "$errors"
        printf 'bytes %s %s %s\n' "$name" "$mode" "$bytes"
        sed "s|$run|TMP|g; s|^|stderr $name $mode: |" "$run/stderr"
        rm -rf "$run"
    done
    exit 0
fi

[ $# -eq 2 ] || {
    echo "usage: $0 BUILD_DIR OUT_FILE" >&2
    exit 2
}
build=$(cd "$1" && pwd)
out=$2
driver=$build/bin/vantrel-remux
dump=$build/bin/mp4_dump
fixtures=$build/fixtures
for program in "$driver" "$dump"; do
    [ -x "$program" ] || {
        echo "missing $program (build the tests' build: cmake --build $1)" >&2
        exit 1
    }
done
[ -d "$fixtures" ] || {
    echo "missing $fixtures (make it with: ctest --test-dir $1 -R make_fixtures)" >&2
    exit 1
}
# libfaketime itself, not the faketime wrapper: wrappers started at the same
# moment collide on the name of the semaphore each makes ("sem_open: File
# exists") and fail the run.
if [ -z "${FAKETIME_LIB:-}" ]; then
    for lib in /usr/lib/*/faketime/libfaketimeMT.so.1 /usr/lib/faketime/libfaketimeMT.so.1 \
        /usr/local/lib/faketime/libfaketimeMT.so.1; do
        [ -f "$lib" ] && FAKETIME_LIB=$lib && break
    done
fi
[ -f "${FAKETIME_LIB:-}" ] || {
    echo "missing libfaketimeMT.so.1 (apt-get install faketime, or set FAKETIME_LIB)" >&2
    exit 1
}
export FAKETIME_LIB

# AddressSanitizer's allocator, when it returns memory to the system,
# asks for the time through libfaketime, which allocates: a deadlock at
# the program's start unless that return is off.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}allocator_release_to_os_interval_ms=-1"

work=$(mktemp -d "${TMPDIR:-/tmp}/vantrel-digests.XXXXXX")
trap 'rm -rf "$work"' EXIT
script=$(cd "$(dirname "$0")" && pwd)/$(basename "$0")
# The extensions the importers read (importers/KRImporterFactory.cpp and
# the importers it registers).
find "$fixtures" -type f \( -name '*.mkv' -o -name '*.mka' -o -name '*.mks' -o -name '*.mp4' -o -name '*.m4v' \
    -o -name '*.m4a' -o -name '*.mov' -o -name '*.m2ts' -o -name '*.mts' -o -name '*.srt' -o -name '*.smi' \
    -o -name '*.scc' -o -name '*.ac3' -o -name '*.aac' -o -name '*.264' -o -name '*.h264' -o -name '*.idx' \) |
    LC_ALL=C sort >"$work/sources"
tr '\n' '\0' <"$work/sources" |
    xargs -0 -n 1 -P "${JOBS:-4}" sh "$script" --one "$driver" "$dump" "$work" "$fixtures" >"$work/lines"
grep -v '^bytes \|^stderr ' "$work/lines" | LC_ALL=C sort >"$out"
grep '^bytes ' "$work/lines" | LC_ALL=C sort >"$out.bytes" || true
# (Each run's lines in the order the driver printed them.)
grep '^stderr ' "$work/lines" | LC_ALL=C sort -s -k2,3 >"$out.stderr" || true
echo "$(wc -l <"$work/sources") source files, $(wc -l <"$out") lines in $out"
