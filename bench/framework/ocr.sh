#!/bin/sh
# ocr.sh <build-dir> [work-dir] [rounds]: builds bench_ocr and vantrel-remux
# and runs the recognition benchmark (500 PGS pictures of known sentences,
# made on the first run and kept in work-dir) against the tesseract program.
# Configure the build with -DVANTREL_BENCH=ON and a Release build type for
# numbers worth comparing; tesseract comes from the tesseract-ocr package.
set -eu
build=$(cd "$1" && pwd)
work=${2:-${TMPDIR:-/tmp}/vantrel-bench-ocr}
rounds=${3:-3}
command -v tesseract >/dev/null || { echo "missing tesseract (apt-get install tesseract-ocr)" >&2; exit 1; }
cmake --build "$build" -j "${JOBS:-6}" --target bench_ocr vantrel-remux vantrel_tessdata
"$build/bench/bench_ocr" "$build/bin/vantrel-remux" "$work" "$rounds"
