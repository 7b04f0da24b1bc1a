#!/usr/bin/env bash
# Runs each fuzz target of a libFuzzer build (VORQ_FUZZ_TARGETS) for a fixed
# time, in the "C" locale and in a UTF-8 one, as many at a time as there are
# cores. Each starts from the corpus kept in tests/fuzz/corpus/<target> (read
# only) and the seeds the build wrote; what it finds goes to
# <build>/fuzz/run/corpus. A crash, a hang or a blow-up in memory fails the
# run: its input is kept in <build>/fuzz/findings and printed, with the
# fuzzer's report.
#
#   scripts/run-fuzzers.sh <build dir> [seconds per run] [target...]
set -euo pipefail
source "$(dirname "$0")/common.sh"
source "$(dirname "$0")/fuzz-targets.sh"

build="$(cd "$1" && pwd)"
seconds="${2:-20}"
shift $(( $# < 2 ? $# : 2 ))

mapfile -t selected < <(fuzz_selected "$@")

run="$build/fuzz/run"
findings="$build/fuzz/findings"
# What the last run found is in the kept corpus once merged (grow-fuzz-corpus.sh)
# or not worth the start-up time: every run starts from the kept corpus alone.
rm -rf "$run/logs" "$run/tmp" "$run/corpus"
mkdir -p "$run/logs" "$run/corpus" "$findings"
# The targets write a file or two per input (the user's preset, the archive):
# in memory where the machine has a tmpfs, they run up to twice as fast.
if tmp="$(mktemp -d /dev/shm/vorq-fuzz.XXXXXX 2> /dev/null)"; then
    trap 'rm -rf "$tmp"' EXIT
else
    tmp="$run/tmp"
    mkdir -p "$tmp"
fi

fuzz_one() {
    local target="$1" locale="$2" name stem max_len timeout
    IFS=: read -r name stem max_len timeout <<< "$target"
    # New inputs found go to the first folder, shared by both locales' runs;
    # libFuzzer writes into no other.
    mkdir -p "$run/corpus/$name"
    local starts
    mapfile -t starts < <(fuzz_inputs_of "$build" "$name")
    TMPDIR="$tmp" VORQ_FUZZ_LOCALE="$locale" "$build/tests/fuzz/Vorq${stem}Fuzzer" \
        "$run/corpus/$name" "${starts[@]}" \
        -dict="$VORQ_ROOT/tests/fuzz/dictionaries/$name.dict" -max_len="$max_len" \
        -max_total_time="$seconds" -timeout="$timeout" -rss_limit_mb="$fuzz_rss_limit_mb" \
        -artifact_prefix="$findings/$name-$locale-" -print_final_stats=1 \
        > "$run/logs/$name-$locale.log" 2>&1
}
export -f fuzz_one fuzz_inputs_of
export build run tmp findings VORQ_ROOT seconds fuzz_rss_limit_mb

failed=0
for target in "${selected[@]}"; do
    for locale in C C.UTF-8; do
        echo "$target $locale"
    done
done | xargs -P "$VORQ_JOBS" -L 1 bash -c 'fuzz_one "$0" "$1" || touch "$run/logs/${0%%:*}-$1.failed"'

for target in "${selected[@]}"; do
    name="${target%%:*}"
    for locale in C C.UTF-8; do
        log="$run/logs/$name-$locale.log"
        if [ -e "$run/logs/$name-$locale.failed" ]; then
            failed=1
            echo "==> fuzz target $name ($locale) found a fault:"
            grep -m 40 -E '^==[0-9]+==ERROR|^SUMMARY|^==> |runtime error|^\s+#[0-9]+ |ALARM|out-of-memory|Test unit written|deadly signal' "$log" || tail -40 "$log"
            for input in $(grep -o "Test unit written to .*" "$log" | sed 's/Test unit written to //'); do
                echo "    input kept in $input ($(stat -c %s "$input") bytes), first bytes:"
                head -c 192 "$input" | od -A d -c | sed 's/^/    /'
            done
        else
            echo "==> fuzz target $name ($locale): $(grep -oE 'stat::number_of_executed_units: [0-9]+' "$log" | grep -oE '[0-9]+') inputs, no fault"
        fi
    done
done
exit "$failed"
