#!/bin/sh
# What chapter preview pictures add to a remux: vantrel-remux --previews
# against a plain vantrel-remux of the same 1 GB Matroska file (H.264 1080p
# at about 20 Mbit/s with a key frame every 250 frames and B-frames, as
# x264 makes it by default, AAC, 20 chapters), in one run. Each picture
# costs the decoding of the frames from the key frame before it; GOP=N in
# the environment makes (and keeps) a source with key frames N frames apart
# instead.
#
#   bench/remux/run_previews_bench.sh BUILD_DIR [WORK_DIR] [ROUNDS]
#
# BUILD_DIR is a release build (-DCMAKE_BUILD_TYPE=Release, no sanitizers)
# with the target vantrel-remux (tools/remux/) built, as every build of the
# program has it in its bin/. The source (100 s made by ffmpeg,
# appended four times by mkvmerge, with a chapter every 20 s) is kept in
# WORK_DIR (default /tmp/vantrel-bench-previews) between runs. Each program
# runs ROUNDS times (5 by default) on a warm page cache, alternating; the
# medians are compared. The aim: previews add at most 50% to the plain remux.
# The preview pictures of the last run are left in WORK_DIR/previews, one
# JPEG per chapter; with REFERENCE=DIR (the previews folder of another
# build's run) they are compared with those, byte for byte.
set -eu
build=$(cd "$1" && pwd)
work=${2:-/tmp/vantrel-bench-previews}
rounds=${3:-5}
driver=$build/bin/vantrel-remux
[ -x "$driver" ] || { echo "missing $driver" >&2; exit 1; }
gop=${GOP:-250}
mkdir -p "$work"
cd "$work"
source=big.mkv
[ "$gop" = 250 ] || source=big_g$gop.mkv

if [ ! -s "$source" ]; then
    echo "making the 1 GB source in $work ..."
    # Grain, so that the pictures cost what a film's do to code and decode.
    nice ffmpeg -hide_banner -nostdin -v error -y \
        -f lavfi -i testsrc2=size=1920x1080:rate=24 -f lavfi -i sine=frequency=440:sample_rate=48000 \
        -t 100 -vf noise=alls=12:allf=t -c:v libx264 -preset veryfast -g "$gop" -b:v 20M -maxrate 20M -bufsize 40M \
        -c:a aac -b:a 160k -ac 2 base.mp4
    mkvmerge -q -o base.mkv base.mp4
    : >chapters.txt
    for i in $(seq 0 19); do
        printf 'CHAPTER%02d=00:%02d:%02d.000\nCHAPTER%02dNAME=Chapter %d\n' \
            $((i + 1)) $((i * 20 / 60)) $((i * 20 % 60)) $((i + 1)) $((i + 1)) >>chapters.txt
    done
    mkvmerge -q -o "$source.tmp" --chapters chapters.txt base.mkv + base.mkv + base.mkv + base.mkv
    mv "$source.tmp" "$source"
    rm -f base.mp4 base.mkv
fi

# timed OUTPUT COMMAND...: the wall-clock and the CPU time (user + system)
# of one run in seconds.
timed() {
    out=$1
    shift
    rm -f "$out"
    /usr/bin/time -f "%e %U %S" -o time.txt "$@" >/dev/null 2>run.err || {
        echo "failed: $*" >&2
        cat run.err >&2
        exit 1
    }
    awk '{ print $1, $2 + $3 }' time.txt
}

# median COLUMN: the median of that column of the input.
median() { cut -d' ' -f"$1" | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

: >plain.txt
: >previews.txt
for _ in $(seq "$rounds"); do
    timed plain.m4v "$driver" "$source" plain.m4v >>plain.txt
    timed previews.m4v "$driver" --previews "$source" previews.m4v >>previews.txt
done
plain=$(median 1 <plain.txt)
previews=$(median 1 <previews.txt)
plain_cpu=$(median 2 <plain.txt)
previews_cpu=$(median 2 <previews.txt)

# The pictures written, one file per chapter, in order (ffmpeg hands the
# first one out twice: once more as the chapter track's attached picture).
rm -rf previews
mkdir previews
ffmpeg -hide_banner -nostdin -v error -y -i previews.m4v -map 0:v:1 -c copy -fps_mode passthrough -f image2 \
    previews/%02d.jpg
count=$(ffprobe -v error -select_streams v:1 -show_entries stream=nb_frames -of csv=p=0 previews.m4v)
rm -f plain.m4v

size=$(stat -c %s "$source")
echo "source: $source, $((size / 1000000)) MB, key frames $gop frames apart, 20 chapters; medians of $rounds runs;" \
    "load average $(cut -d' ' -f1-3 /proc/loadavg) ($(nproc) cores)"
echo "peer:  $driver $source plain.m4v"
echo "ours:  $driver --previews $source previews.m4v"
printf 'vantrel-remux             %7.2f s  CPU %7.2f s\n' "$plain" "$plain_cpu"
printf 'vantrel-remux --previews  %7.2f s  CPU %7.2f s  %5.2fx the plain remux (+%.2f s, %d pictures in %s/previews)\n' \
    "$previews" "$previews_cpu" "$(echo "$previews / $plain" | bc -l)" "$(echo "$previews - $plain" | bc -l)" \
    "$count" "$work"
if [ -n "${REFERENCE:-}" ]; then
    if diff -r -q "$REFERENCE" previews >/dev/null; then
        echo "pictures: the same bytes as those in $REFERENCE"
    else
        echo "pictures: NOT the same as those in $REFERENCE"
    fi
fi
echo "aim: at most 1.50x the plain remux (wall-clock)"
