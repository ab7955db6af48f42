#!/bin/sh
# Remuxing a 2 GB Matroska file (H.264 1080p with AAC) into MP4 with
# vantrel-remux, against copying the file with cp and remuxing it with
# ffmpeg, in one run; then the cost of writing every composition offset.
#
#   bench/remux/run_remux_bench.sh BUILD_DIR [WORK_DIR] [mkv|mp4|ts]
#
# BUILD_DIR is a build configured with -DVANTREL_BENCH=ON (use a release
# build: -DCMAKE_BUILD_TYPE=Release and no sanitizers) in which the targets
# vantrel-remux (tools/remux/, built with the program) and
# bench_rendering_offsets are built; both are in its bin/.
# The source (two minutes of 1080p at about 20 Mbit/s, made by ffmpeg and
# appended together by mkvmerge up to 2 GB) is kept in WORK_DIR (default
# /tmp/vantrel-bench-remux) between runs. With "mp4" the same streams are
# remuxed from an MP4 copy of the source instead (through the MP4 importer),
# with "ts" from an MPEG transport stream copy in 192-byte packets (through
# the transport-stream importer).
#
# Each program runs three times on a warm page cache; the best wall-clock
# times are compared, and the driver's peak resident memory is reported.
# The MP4 library pushes a file it finishes to storage (fsync) before it
# answers, which cp and ffmpeg do not: so cp and ffmpeg are timed twice,
# as they are and followed by a sync of what they wrote, and the driver is
# compared with both. The aims: at most ffmpeg's time, at most 150 MB of
# memory, and a time per composition offset that does not grow with the
# track.
set -eu
build=$(cd "$1" && pwd)
work=${2:-/tmp/vantrel-bench-remux}
kind=${3:-mkv}
driver=$build/bin/vantrel-remux
offsets=$build/bin/bench_rendering_offsets
for program in "$driver" "$offsets"; do
    [ -x "$program" ] || { echo "missing $program (build it with -DVANTREL_BENCH=ON)" >&2; exit 1; }
done
mkdir -p "$work"
cd "$work"

if [ ! -s big.mkv ]; then
    echo "making the 2 GB source in $work ..."
    ffmpeg -hide_banner -nostdin -v error -y \
        -f lavfi -i testsrc2=size=1920x1080:rate=24 -f lavfi -i sine=frequency=440:sample_rate=48000 \
        -t 120 -c:v libx264 -preset ultrafast -b:v 20M -maxrate 20M -bufsize 40M -g 48 -bf 3 \
        -c:a aac -b:a 160k -ac 2 base.mp4
    mkvmerge -q -o base.mkv base.mp4
    parts="base.mkv"
    size=$(stat -c %s base.mkv)
    total=$size
    while [ "$total" -lt 2000000000 ]; do
        parts="$parts + base.mkv"
        total=$((total + size))
    done
    # shellcheck disable=SC2086
    mkvmerge -q -o big.mkv.tmp $parts
    mv big.mkv.tmp big.mkv
    rm -f base.mp4 base.mkv
fi
source=big.mkv
if [ "$kind" = mp4 ]; then
    [ -s big.mp4 ] || ffmpeg -hide_banner -nostdin -v error -y -i big.mkv -map 0 -c copy big.mp4
    source=big.mp4
elif [ "$kind" = ts ]; then
    [ -s big.m2ts ] || ffmpeg -hide_banner -nostdin -v error -y -i big.mkv -map 0 -c copy -f mpegts \
        -mpegts_m2ts_mode 1 big.m2ts
    source=big.m2ts
fi

# best_of_three OUTPUT COMMAND...: prints the best wall-clock time in
# seconds and the peak resident size in kB of that run.
best_of_three() {
    out=$1
    shift
    best=""
    for _ in 1 2 3; do
        rm -f "$out"
        sync
        /usr/bin/time -f "%e %M" -o time.txt "$@" >/dev/null 2>run.err || {
            echo "failed: $*" >&2
            cat run.err >&2
            exit 1
        }
        read -r seconds kb <time.txt
        if [ -z "$best" ] || [ "$(echo "$seconds < $best" | bc)" -eq 1 ]; then
            best=$seconds
            peak=$kb
        fi
    done
    rm -f "$out"
    echo "$best $peak"
}

size=$(stat -c %s "$source")
echo "source: $source, $((size / 1000000)) MB"
read -r cp_time _ <<EOF2
$(best_of_three copy.bin cp "$source" copy.bin)
EOF2
read -r cp_sync _ <<EOF2
$(best_of_three copy.bin sh -c 'cp "$1" copy.bin && sync copy.bin' sh "$source")
EOF2
read -r ff_time ff_peak <<EOF2
$(best_of_three ffmpeg.mp4 ffmpeg -hide_banner -nostdin -v error -y -i "$source" -map 0 -c copy ffmpeg.mp4)
EOF2
read -r ff_sync _ <<EOF2
$(best_of_three ffmpeg.mp4 sh -c 'ffmpeg -hide_banner -nostdin -v error -y -i "$1" -map 0 -c copy ffmpeg.mp4 &&
    sync ffmpeg.mp4' sh "$source")
EOF2
read -r vr_time vr_peak <<EOF2
$(best_of_three vantrel.m4v "$driver" "$source" vantrel.m4v)
EOF2

ratio() { echo "$1 / $2" | bc -l; }
printf 'cp                      %7.2f s\n' "$cp_time"
printf 'cp, synced              %7.2f s\n' "$cp_sync"
printf 'ffmpeg -c copy          %7.2f s  %5.2fx cp         peak %4d MB\n' "$ff_time" "$(ratio "$ff_time" "$cp_time")" \
    "$((ff_peak / 1024))"
printf 'ffmpeg -c copy, synced  %7.2f s  %5.2fx cp synced\n' "$ff_sync" "$(ratio "$ff_sync" "$cp_sync")"
printf 'vantrel-remux (synced)  %7.2f s  %5.2fx cp synced  %5.2fx ffmpeg synced  (%5.2fx ffmpeg)  peak %4d MB\n' \
    "$vr_time" "$(ratio "$vr_time" "$cp_sync")" "$(ratio "$vr_time" "$ff_sync")" "$(ratio "$vr_time" "$ff_time")" \
    "$((vr_peak / 1024))"
echo "aims: at most ffmpeg's time, at most 150 MB"
echo
"$offsets" 200000 "$work"
