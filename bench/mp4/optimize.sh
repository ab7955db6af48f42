#!/bin/sh
# Our optimizer against cp and against ffmpeg's fast-start remux, on a file
# of about 2.3 GB.
#
#   bench/mp4/optimize.sh BENCH_BINARY [WORK_DIR] [RUNS]
#
# BENCH_BINARY is bench_optimize from a build configured with
# -DVANTREL_BENCH=ON (use a release build: -DCMAKE_BUILD_TYPE=Release and no
# sanitizers). The test file (720p H.264 with AAC audio made by ffmpeg,
# looped to about 2.3 GB with its movie box at the end) stays in WORK_DIR
# (default /tmp/vantrel-bench-optimize) between runs.
set -eu
bench=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
work=${2:-/tmp/vantrel-bench-optimize}
runs=${3:-3}
mkdir -p "$work"
cd "$work"

if [ ! -s big.mp4 ]; then
    echo "making the test file in $work ..."
    ffmpeg -hide_banner -nostdin -v error -y \
        -f lavfi -i testsrc2=size=1280x720:rate=25 -f lavfi -i sine=frequency=440:sample_rate=48000 \
        -t 60 -c:v libx264 -preset ultrafast -b:v 20M -maxrate 20M -bufsize 40M -g 50 \
        -c:a aac -b:a 128k -ac 2 base.mp4
    size=$(stat -c %s base.mp4)
    loops=$(( (2300000000 + size - 1) / size - 1 ))
    ffmpeg -hide_banner -nostdin -v error -y -stream_loop "$loops" -i base.mp4 -map 0 -c copy big.mp4
    rm -f base.mp4
fi

"$bench" "$work/big.mp4" "$work" "$runs"
