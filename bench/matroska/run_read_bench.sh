#!/bin/sh
# Reading every frame of a 1 GB Matroska file against reading the file.
#
#   bench/matroska/run_read_bench.sh BENCH_BINARY [WORK_DIR]
#
# BENCH_BINARY is bench_matroska_read from a build configured with
# -DVANTREL_BENCH=ON (use a release build: -DCMAKE_BUILD_TYPE=Release and no
# sanitizers). The test file (about 1 GB of 720p H.264 with AAC audio, made by
# ffmpeg and appended together by mkvmerge) is kept in WORK_DIR (default
# /tmp/vantrel-bench) between runs. Both readers run three times on a warm page
# cache; the best times are compared.
set -eu
bench=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
work=${2:-/tmp/vantrel-bench}
mkdir -p "$work"
cd "$work"

if [ ! -s big.mkv ]; then
    echo "making the test file in $work ..."
    ffmpeg -hide_banner -nostdin -v error -y \
        -f lavfi -i testsrc2=size=1280x720:rate=25 -f lavfi -i sine=frequency=440:sample_rate=48000 \
        -t 100 -c:v libx264 -preset ultrafast -b:v 10M -maxrate 10M -bufsize 20M -g 50 \
        -c:a aac -b:a 128k -ac 2 base.mp4
    mkvmerge -q -o base.mkv base.mp4
    parts="base.mkv"
    size=$(stat -c %s base.mkv)
    total=$size
    while [ "$total" -lt 1000000000 ]; do
        parts="$parts + base.mkv"
        total=$((total + size))
    done
    # shellcheck disable=SC2086
    mkvmerge -q -o big.mkv $parts
    rm -f base.mp4
fi

best() {
    # best of three wall-clock runs of "$@", in seconds
    b=""
    for _ in 1 2 3; do
        t0=$(date +%s.%N)
        "$@" > /dev/null
        t1=$(date +%s.%N)
        t=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.6f", b - a }')
        if [ -z "$b" ] || awk -v t="$t" -v b="$b" 'BEGIN { exit !(t < b) }'; then b=$t; fi
    done
    echo "$b"
}

cat big.mkv > /dev/null  # warm the page cache
size=$(stat -c %s big.mkv)
cat_time=$(best sh -c 'cat big.mkv > /dev/null')
parse_time=$(best "$bench" big.mkv --structure-only)
read_time=$(best "$bench" big.mkv)
# What reading the file in pieces of about a frame's size costs by itself.
dd_time=$(best dd if=big.mkv of=/dev/null bs=16K status=none)
"$bench" big.mkv
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
printf 'file: %s bytes\n' "$size"
printf 'cat F > /dev/null:                      %.3f s\n' "$cat_time"
printf 'parser, every frame located:            %.3f s  (%s x cat)\n' "$parse_time" "$(ratio "$parse_time" "$cat_time")"
printf 'parser + every frame read (as imported): %.3f s  (%s x cat)\n' "$read_time" "$(ratio "$read_time" "$cat_time")"
printf 'for reference, dd with 16 KiB reads:    %.3f s  (%s x cat)\n' "$dd_time" "$(ratio "$dd_time" "$cat_time")"
