#!/bin/sh
# A tag change in place on a file of about 20 MB and on one of about 2 GB,
# measured in one run, and on a one-hour movie of about 1 GB against
# AtomicParsley.
#
#   bench/mp4/tag_in_place.sh BENCH_BINARY [WORK_DIR] [ROUNDS]
#
# BENCH_BINARY is bench_tag_in_place from a build configured with
# -DVANTREL_BENCH=ON (use a release build: -DCMAKE_BUILD_TYPE=Release and no
# sanitizers). The two files are 20 seconds of 720p H.264 at a constant
# 8 Mbit/s and 850 Mbit/s (x264 pads every frame with filler data) with AAC
# audio: the same samples in the same order, so their movie boxes are about
# the same size while the files differ a hundredfold. They stay in WORK_DIR
# (default /tmp/vantrel-bench-tags) between runs; the benchmark changes their
# titles in place.
set -eu
bench=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
work=${2:-/tmp/vantrel-bench-tags}
rounds=${3:-5}
mkdir -p "$work"
cd "$work"

make_file() {
    name=$1
    rate=$2
    [ -s "$name" ] && return 0
    echo "making $name in $work ..."
    ffmpeg -hide_banner -nostdin -v error -y \
        -f lavfi -i testsrc2=size=1280x720:rate=25 -f lavfi -i sine=frequency=440:sample_rate=48000 -t 20 \
        -c:v libx264 -preset ultrafast -b:v "$rate" -maxrate "$rate" -bufsize "$rate" \
        -x264-params nal-hrd=cbr:filler=1 -g 50 -c:a aac -b:a 128k -ac 2 "$name.tmp.mp4"
    mv "$name.tmp.mp4" "$name"
}
make_file small.mp4 8M
make_file large.mp4 850M
if [ ! -s long.mp4 ]; then
    echo "making long.mp4 in $work ..."
    ffmpeg -hide_banner -nostdin -v error -y \
        -f lavfi -i testsrc2=size=640x360:rate=25 -f lavfi -i sine=frequency=440:sample_rate=48000 -t 10 \
        -c:v libx264 -preset ultrafast -b:v 2M -maxrate 2M -bufsize 2M -x264-params nal-hrd=cbr:filler=1 -g 50 \
        -c:a aac -b:a 128k -ac 2 clip.tmp.mp4
    ffmpeg -hide_banner -nostdin -v error -y -stream_loop 359 -i clip.tmp.mp4 -map 0 -c copy long.tmp.mp4
    rm -f clip.tmp.mp4
    mv long.tmp.mp4 long.mp4
fi

"$bench" "$work/small.mp4" "$work/large.mp4" "$rounds" "$work/long.mp4"
