#!/bin/sh
# read_samples.sh <build-dir> [work-dir]: makes a 10-second and a two-hour
# AAC track with ffmpeg (kept in work-dir between runs) and runs
# bench_read_samples over both. Configure the build with -DVANTREL_BENCH=ON
# and a Release build type for numbers worth comparing.
set -eu
build=$1
work=${2:-${TMPDIR:-/tmp}/vantrel-bench-read}
mkdir -p "$work"
FF="ffmpeg -hide_banner -nostdin -v error -y"
[ -s "$work/short.m4a" ] || $FF -f lavfi -i sine -t 10 -c:a aac "$work/short.m4a"
[ -s "$work/long.m4a" ] || $FF -f lavfi -i sine -t 7200 -c:a aac "$work/long.m4a"
ninja -C "$build" bench_read_samples
"$build/bench/bench_read_samples" "$work/short.m4a" "$work/long.m4a" 5
