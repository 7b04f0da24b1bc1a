#!/usr/bin/env bash
# Builds and runs the whole suite: unit tests of both editions, the console-host
# checks and Steinberg's validator on both modules, then the unit tests again
# under AddressSanitizer+UBSan and ThreadSanitizer, then the fuzz targets.
# Exits non-zero on any failure.
set -euo pipefail
source "$(dirname "$0")/common.sh"

install_packages

echo "==> the page: build; its unit and browser tests run beside the C++ build"
build_page
# The browser tests mostly wait on Chromium: run one after the other with the
# compile, they added three minutes that beside it cost under one. The page
# build they repeat writes nothing when nothing changed, so the archive the
# release build packs from frontend/dist is never read half-written.
page_log="$VORQ_ROOT/build/page-tests.log"
mkdir -p "$VORQ_ROOT/build"
setsid bash -c 'cd "$0/frontend" && exec npm test' "$VORQ_ROOT" > "$page_log" 2>&1 &
page_tests=$!
# Its own process group: a failed build takes the browsers down with it.
trap 'kill -- -"$page_tests" 2> /dev/null || true' EXIT

validator="$("$VORQ_ROOT/scripts/fetch-vst3sdk.sh")"

echo "==> release build: unit tests, host checks, validator"
configure "$VORQ_ROOT/build/release" -DVORQ_VST3_VALIDATOR="$validator"
cmake --build "$VORQ_ROOT/build/release" -j "$VORQ_JOBS"

echo "==> the page's tests (run during the build): typecheck, unit and browser tests in headless Chromium, load test"
page_status=0
wait "$page_tests" || page_status=$?
trap - EXIT
cat "$page_log"
# The page's screenshots (window, editing with a band selected, sidebar open,
# at each size the layout test checks) join the window tests' in the folder
# kept as artefacts, also when a test failed.
page_shots="$VORQ_ROOT/build/release/tests/host/gui/artefacts/page"
rm -rf "$page_shots"
mkdir -p "$page_shots"
find "$VORQ_ROOT/frontend/test-output" -maxdepth 1 -regextype posix-extended \
    -regex '.*/(window|editing|sidebar)-[0-9]+x[0-9]+\.png' -exec cp -t "$page_shots" {} + 2> /dev/null || true
[ "$page_status" -eq 0 ] || { echo "==> the page's tests failed ($page_status)"; exit 1; }

(cd "$VORQ_ROOT/build/release" && ctest --output-on-failure -j "$VORQ_JOBS")

# Runs a test executable in GoogleTest shards, as many at a time as there are
# cores; prints the log of any shard that failed and fails with it.
run_in_shards() {
    local exe="$1" filter="$2" logs="$3"
    local shards=$(( VORQ_JOBS * 4 ))
    rm -rf "$logs"; mkdir -p "$logs"
    seq 0 $(( shards - 1 )) | xargs -P "$VORQ_JOBS" -I{} bash -c '
        if ! GTEST_TOTAL_SHARDS='"$shards"' GTEST_SHARD_INDEX={} "$0" --gtest_brief=1 --gtest_filter="$1" > "$2/shard-{}.log" 2>&1; then
            echo "==> shard {} failed:"; cat "$2/shard-{}.log"; exit 1
        fi' "$exe" "$filter" "$logs"
    echo "$(cat "$logs"/shard-*.log | grep -c '^\[  PASSED  \]') of $shards shards passed"
}

# Sanitizer builds instrument JUCE too, so they cost a full compile each: the Pro
# edition's unit tests run under them (the Free edition's code is a subset).
# The AddressSanitizer build is clang's, instrumented for libFuzzer as well:
# the fuzz targets link the same JUCE and shared code as the unit tests, so
# they cost a few small files instead of another compile of JUCE.
# They build at -O1 with line tables: the sanitizers see the same accesses, the
# reports keep their lines, and a cold compile takes far less than at -O3.
# JUCE's drawing and window modules, most of the compile, build at -O0:
# instrumented, they compile in half the time of -O1, and the tests hardly run
# them (the rest of JUCE stays at -O1: at -O0 the tests took twice as long).
sanitizer_flags="-O1 -g1 -DNDEBUG"
for sanitizer in address thread; do
    echo "==> unit tests under the $sanitizer sanitizer"
    dir="$VORQ_ROOT/build/$sanitizer"
    filter='*'
    targets=(VorqProTests)
    options=()
    if [ "$sanitizer" = address ]; then
        targets+=(VorqFuzzers)
        options=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DVORQ_FUZZ_TARGETS=ON)
        # A folder configured with another compiler cannot change it: start afresh.
        if [ -f "$dir/CMakeCache.txt" ] && ! grep -q '^CMAKE_CXX_COMPILER:.*clang++' "$dir/CMakeCache.txt"; then
            rm -rf "$dir"
        fi
    else
        # The table walk is single-threaded: AddressSanitizer checks it, ThreadSanitizer has nothing to find there.
        filter='-EveryHandler.*'
    fi
    configure "$dir" -DVORQ_SANITIZER="$sanitizer" -DVORQ_BUILD_HOST_TOOLS=OFF -DVORQ_BUILD_BENCHMARKS=OFF \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$sanitizer_flags" \
        -DCMAKE_C_FLAGS_RELWITHDEBINFO="$sanitizer_flags" -DVORQ_JUCE_GUI_OPTIMISATION=-O0 "${options[@]}"
    cmake --build "$dir" --target "${targets[@]}" -j "$VORQ_JOBS"
    # An instrumented test process takes a second or more to start, longer than
    # most tests run: one process per test, as CTest runs them, spent most of
    # this stage starting processes. A few shards share the tests instead.
    (cd "$dir/tests" && export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
        UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$VORQ_ROOT/tests/tsan.supp" \
        && run_in_shards "$dir/tests/VorqProTests" "$filter" "$dir/shard-logs")
    if [ "$sanitizer" = address ]; then
        echo "==> every input kept in tests/fuzz/regressions, under AddressSanitizer+UBSan"
        (cd "$dir" && ctest --output-on-failure -j "$VORQ_JOBS" -L fuzz)
    fi
done

# Last, so that a fault they find keeps no other stage from running. A crash
# fails the run; its input is printed and kept in build/address/fuzz/findings.
echo "==> fuzz targets: each for ${VORQ_FUZZ_SECONDS:=20} s, in the C and a UTF-8 locale"
"$VORQ_ROOT/scripts/run-fuzzers.sh" "$VORQ_ROOT/build/address" "$VORQ_FUZZ_SECONDS"
