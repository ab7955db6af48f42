#!/bin/sh
# Builds every target with AddressSanitizer and UndefinedBehaviorSanitizer,
# then runs every test (fixtures are made on the first run and kept in the
# build tree). Tests that exercise threads run again under ThreadSanitizer.
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh

JOBS=${VANTREL_JOBS:-$(nproc 2>/dev/null || echo 4)}
BUILD=${VANTREL_TEST_BUILD:-build/test}
TSAN_BUILD=${VANTREL_TSAN_BUILD:-build/tsan}
# The project's libraries are shared in both builds: each of some 200 test
# executables would otherwise carry its own copy of them.
COMMON="-G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DVANTREL_SHARED_LIBS=ON"

# shellcheck disable=SC2086
cmake -S . -B "$BUILD" $COMMON -DVANTREL_SANITIZERS=address,undefined -DVANTREL_FUZZERS=ON
cmake --build "$BUILD" -j "$JOBS"

# The caller's sanitizer options come after ours, so they win where both
# set a flag; options a test needs for itself are added after both by CTest.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
ctest --test-dir "$BUILD" -j "$JOBS" --output-on-failure

# shellcheck disable=SC2086
cmake -S . -B "$TSAN_BUILD" $COMMON -DVANTREL_SANITIZERS=thread -DVANTREL_THREAD_TESTS_ONLY=ON \
    -DVANTREL_FIXTURE_DIR="$(pwd)/$BUILD/fixtures"
cmake --build "$TSAN_BUILD" -j "$JOBS" --target vantrel_thread_tests
TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1${TSAN_OPTIONS:+:$TSAN_OPTIONS}" \
    ctest --test-dir "$TSAN_BUILD" -j "$JOBS" --output-on-failure -L threads
