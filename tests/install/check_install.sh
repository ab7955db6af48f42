#!/bin/sh
# check_install.sh BUILD_DIR FIXTURE_DIR: installs the build into a fresh
# prefix with `cmake --install` and checks that what lands there works on
# its own: the program and vantrel-remux in bin/, the desktop entry and the
# MIME types where a desktop looks for them, and the resources (tables,
# translations, text recognition data) in share/vantrel, where the
# installed programs find them without the build tree.
set -eu
build=$(cd "$1" && pwd)
fixtures=$(cd "$2" && pwd)
work=$(mktemp -d "$build/install-check.XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
fail() {
    echo "check_install: $*" >&2
    exit 1
}

cmake --install "$build" --prefix "$prefix" >"$work/install.log" || {
    cat "$work/install.log" >&2
    fail "cmake --install failed"
}

expected="bin/vantrel bin/vantrel-remux
share/applications/vantrel.desktop share/mime/packages/vantrel-mime.xml
share/vantrel/translations/vantrel_ru.qm share/vantrel/Ratings.json share/vantrel/iTunesStores.json
share/vantrel/fileLngAutoDetect.json share/vantrel/ParseFilename"
# The recognition data is installed when the build found it.
if [ -f "$build/bin/resources/tessdata/eng.traineddata" ]; then
    expected="$expected share/vantrel/tessdata/eng.traineddata"
fi
for file in $expected; do
    [ -e "$prefix/$file" ] || fail "missing $file in the prefix"
done
for program in vantrel vantrel-remux; do
    [ -x "$prefix/bin/$program" ] || fail "bin/$program is not executable"
done
[ ! -e "$prefix/bin/resources" ] || fail "resources installed beside the programs, not in share/vantrel"
if command -v xmllint >/dev/null; then
    xmllint --noout "$prefix/share/mime/packages/vantrel-mime.xml" || fail "the MIME type file is not well-formed XML"
fi

# Neither program may read or write the user's own settings and data.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" XDG_DATA_HOME="$work/home/data" \
    XDG_CACHE_HOME="$work/home/cache" XDG_RUNTIME_DIR="$work/home/runtime"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

# The installed driver remuxes a Matroska file with --convert: its DTS
# becomes AAC and its VobSub pictures go through text recognition, which
# needs the recognition data from share/vantrel/tessdata (without it the
# driver fails, saying where it looked).
out=$work/out.mp4
"$prefix/bin/vantrel-remux" --convert "$fixtures/mkvimp_dts_vobsub.mkv" "$out" >"$work/remux.out" 2>"$work/remux.err" || {
    cat "$work/remux.out" "$work/remux.err" >&2
    fail "the installed vantrel-remux failed"
}
[ ! -s "$work/remux.err" ] || {
    cat "$work/remux.err" >&2
    fail "the installed vantrel-remux complained"
}
codecs=$(ffprobe -v error -show_entries stream=codec_name -of csv=p=0 "$out" | tr '\n' ' ')
[ "$codecs" = "h264 aac mov_text " ] || fail "ffprobe reads the streams \"$codecs\", not \"h264 aac mov_text \""
ffmpeg -v error -nostdin -i "$out" -map 0:v -map 0:a -f null - 2>"$work/decode.err" && [ ! -s "$work/decode.err" ] || {
    cat "$work/decode.err" >&2
    fail "ffmpeg cannot decode the installed driver's file cleanly"
}

# The installed program starts on the offscreen platform and stays up
# until it is stopped (it has no option that ends it by itself). Where
# strace can follow it, it must have opened its Russian translations in
# share/vantrel by then.
trace=""
if command -v strace >/dev/null && strace -o /dev/null true 2>/dev/null; then
    trace="strace -f -qq -e trace=openat -o $work/program.trace"
fi
status=0
# shellcheck disable=SC2086
QT_QPA_PLATFORM=offscreen timeout 8 $trace "$prefix/bin/vantrel" >"$work/program.out" 2>"$work/program.err" ||
    status=$?
[ "$status" -eq 124 ] || {
    cat "$work/program.out" "$work/program.err" >&2
    fail "the installed program ended with status $status before it was stopped"
}
if [ -n "$trace" ]; then
    grep -q "\"$prefix/share/vantrel/translations/vantrel_ru.qm\", O_RDONLY" "$work/program.trace" ||
        fail "the installed program did not open share/vantrel/translations/vantrel_ru.qm"
fi
echo "check_install: the prefix holds a working program and vantrel-remux"
