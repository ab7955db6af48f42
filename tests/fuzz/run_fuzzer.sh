#!/bin/sh
# run_fuzzer.sh <fuzzer> <seed-dir> <work-corpus> <seconds>
# Runs a libFuzzer target for a short time from a copy of its seeds; any crash fails the test.
set -eu
fuzzer=$1 seeds=$2 corpus=$3 seconds=$4
mkdir -p "$corpus"
if [ -d "$seeds" ]; then
    find "$seeds" -maxdepth 1 -type f -size -2M -exec cp -n {} "$corpus"/ \;
fi
cd "$(dirname "$corpus")"
exec "$fuzzer" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=20 -print_final_stats=1 "$corpus"
