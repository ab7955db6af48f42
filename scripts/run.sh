#!/bin/sh
# Builds Vantrel (release) and starts it; the arguments are files to open.
set -eu
# Files named relative to where the script was started from.
here=$(pwd)
for arg in "$@"; do
    case $arg in
        /* | -*) ;;
        *) arg="$here/$arg" ;;
    esac
    set -- "$@" "$arg"
    shift
done
cd "$(dirname "$0")/.."
./scripts/install-deps.sh

JOBS=$(nproc 2>/dev/null || echo 4)
BUILD=${VANTREL_BUILD:-build/release}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANTREL_TESTS=OFF
cmake --build "$BUILD" -j "$JOBS"

exec "$BUILD/app/vantrel" "$@"
