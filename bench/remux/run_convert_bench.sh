#!/bin/sh
# Audio conversion of a two-hour source: vantrel-remux --convert turns the
# 5.1 AC-3 of a Matroska file into stereo AAC (the Dolby Pro Logic II
# mixdown, beside the AC-3 it keeps), against ffmpeg's own AAC encoding of
# the same stream downmixed to stereo, in one run.
#
#   bench/remux/run_convert_bench.sh BUILD_DIR [WORK_DIR] [MINUTES]
#
# BUILD_DIR is a release build (-DCMAKE_BUILD_TYPE=Release, no sanitizers)
# with the target vantrel-remux (tools/remux/) built, as every build of the
# program has it in its bin/; the source (MINUTES long, 120 by
# default: a tone per channel with some noise, as AC-3 at 448 kbit/s) is
# kept in WORK_DIR (default /tmp/vantrel-bench-convert) between runs.
#
# It prints each program's wall-clock time, the conversion speed (minutes
# of audio per second) and the driver's peak resident memory, which must
# not grow with the source: the converter holds two queues of 300 samples
# and a PCM ring of a few megabytes, never a whole track.
set -eu
build=$(cd "$1" && pwd)
work=${2:-/tmp/vantrel-bench-convert}
minutes=${3:-120}
driver=$build/bin/vantrel-remux
[ -x "$driver" ] || { echo "missing $driver" >&2; exit 1; }
mkdir -p "$work"
cd "$work"
seconds=$((minutes * 60))
source=ac3_${minutes}min.mkv
if [ ! -s "$source" ]; then
    echo "making the ${minutes}-minute source in $work ..."
    tones=""
    for f in 440 1000 2200 50 3300 5100; do
        tones="$tones -f lavfi -i sine=frequency=$f:sample_rate=48000:duration=$seconds"
    done
    # shellcheck disable=SC2086
    ffmpeg -hide_banner -nostdin -v error -y $tones \
        -f lavfi -i "anoisesrc=color=pink:sample_rate=48000:amplitude=0.05:duration=$seconds" \
        -filter_complex "[0:a][1:a][2:a][3:a][4:a][5:a]join=inputs=6:channel_layout=5.1[t];[t][6:a]amix=inputs=2:normalize=0[a]" \
        -map "[a]" -c:a ac3 -b:a 448k -f matroska "$source.tmp"
    mv "$source.tmp" "$source"
fi

run_timed() {
    /usr/bin/time -f "%e %M" -o time.txt "$@" >/dev/null 2>run.err || {
        echo "failed: $*" >&2
        cat run.err >&2
        exit 1
    }
    cat time.txt
}

read -r ff_time ff_peak <<EOF2
$(run_timed ffmpeg -hide_banner -nostdin -v error -i "$source" -c:a aac -ac 2 -f null -)
EOF2
rm -f vantrel.m4a
read -r vr_time vr_peak <<EOF2
$(run_timed "$driver" --convert "$source" vantrel.m4a)
EOF2
rm -f vantrel.m4a

speed() { echo "$minutes / $1" | bc -l; }
printf 'ffmpeg -c:a aac -ac 2      %8.2f s  %6.2f min/s  peak %4d MB\n' "$ff_time" "$(speed "$ff_time")" \
    "$((ff_peak / 1024))"
printf 'vantrel-remux --convert    %8.2f s  %6.2f min/s  peak %4d MB  (%.2fx ffmpeg)\n' "$vr_time" \
    "$(speed "$vr_time")" "$((vr_peak / 1024))" "$(echo "$vr_time / $ff_time" | bc -l)"
echo "aims: peak memory independent of the source's length (compare a shorter MINUTES)"
