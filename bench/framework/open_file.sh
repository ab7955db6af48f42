#!/bin/sh
# open_file.sh <build-dir> [work-dir]: makes a movie of a few frames, a
# 10-second and a two-hour H.264 + AAC movie with ffmpeg (the long one by
# looping a two-minute one without re-encoding; kept in work-dir between
# runs) and runs bench_open_file over them (ROUNDS runs of each, 9 by
# default). Configure the build with -DVANTREL_BENCH=ON and a Release build
# type for numbers worth comparing.
set -eu
build=$1
work=${2:-${TMPDIR:-/tmp}/vantrel-bench-open}
mkdir -p "$work"
FF="ffmpeg -hide_banner -nostdin -v error -y"
SRC="-f lavfi -i testsrc=size=320x240:rate=24 -f lavfi -i sine=sample_rate=48000"
ENC="-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac"
[ -s "$work/tiny.mp4" ] || $FF $SRC -t 0.2 $ENC "$work/tiny.mp4"
[ -s "$work/short.mp4" ] || $FF $SRC -t 10 $ENC "$work/short.mp4"
[ -s "$work/minutes.mp4" ] || $FF $SRC -t 120 $ENC "$work/minutes.mp4"
[ -s "$work/long.mp4" ] || $FF -stream_loop 59 -i "$work/minutes.mp4" -c copy "$work/long.mp4"
cmake --build "$build" -j "${JOBS:-6}" --target bench_open_file
"$build/bench/bench_open_file" "$work/tiny.mp4" "$work/short.mp4" "$work/long.mp4" "${ROUNDS:-9}"
