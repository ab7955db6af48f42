#!/bin/sh
# Builds Vantrel (release) and starts it.
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh

JOBS=$(nproc 2>/dev/null || echo 4)
BUILD=${VANTREL_BUILD:-build/release}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANTREL_TESTS=OFF
cmake --build "$BUILD" -j "$JOBS"

if [ -x "$BUILD/app/vantrel" ]; then
    exec "$BUILD/app/vantrel" "$@"
fi
echo "Built the libraries in $BUILD; the desktop application is not there yet."
