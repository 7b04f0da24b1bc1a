#!/usr/bin/env bash
# Runs each fuzz target of a libFuzzer build (VORQ_FUZZ_TARGETS) for a fixed
# time, in the "C" locale and in a UTF-8 one, as many at a time as there are
# cores. A crash, a hang or a blow-up in memory fails the run: its input is
# kept in <build>/fuzz/findings and printed, with the fuzzer's report.
#
#   scripts/run-fuzzers.sh <build dir> [seconds per run] [target...]
set -euo pipefail
source "$(dirname "$0")/common.sh"

build="$(cd "$1" && pwd)"
seconds="${2:-20}"
shift $(( $# < 2 ? $# : 2 ))

# name:stem:longest input. The longest inputs leave room for the hostile
# sizes that matter (deep nesting, long names and numbers) without making
# every mutation slow; the archive's seed, the shipped page, is larger.
all_targets=(state:State:32768 modulation:Modulation:32768 preset:Preset:32768
             archive:Archive:262144 crash_report:CrashReport:32768 native_args:NativeArgs:4096)
selected=()
for target in "${all_targets[@]}"; do
    if [ $# -eq 0 ] || [[ " $* " == *" ${target%%:*} "* ]]; then
        selected+=("$target")
    fi
done

run="$build/fuzz/run"
findings="$build/fuzz/findings"
rm -rf "$run/logs" "$run/tmp"
mkdir -p "$run/logs" "$run/tmp" "$run/corpus" "$findings"

fuzz_one() {
    local target="$1" locale="$2" name stem max_len
    IFS=: read -r name stem max_len <<< "$target"
    local seeds=("$build/fuzz/seeds/$name")
    [ "$name" = preset ] && seeds+=("$VORQ_ROOT/resources/presets")
    # New inputs found go to the first folder, shared by both locales' runs.
    mkdir -p "$run/corpus/$name"
    # A fault's own temporary files stay in the build folder.
    TMPDIR="$run/tmp" VORQ_FUZZ_LOCALE="$locale" "$build/tests/fuzz/Vorq${stem}Fuzzer" \
        "$run/corpus/$name" "${seeds[@]}" \
        -dict="$VORQ_ROOT/tests/fuzz/dictionaries/$name.dict" -max_len="$max_len" \
        -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
        -artifact_prefix="$findings/$name-$locale-" -print_final_stats=1 \
        > "$run/logs/$name-$locale.log" 2>&1
}
export -f fuzz_one
export build run findings VORQ_ROOT seconds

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
            grep -E '^==[0-9]+==ERROR|^SUMMARY|^==> |runtime error|^\s+#[0-9]+ |ALARM|out-of-memory|Test unit written|deadly signal' "$log" | head -40 || tail -40 "$log"
            for input in $(grep -o "Test unit written to .*" "$log" | sed 's/Test unit written to //'); do
                echo "    input kept in $input ($(stat -c %s "$input") bytes), first bytes:"
                od -A d -c "$input" | head -12 | sed 's/^/    /'
            done
        else
            echo "==> fuzz target $name ($locale): $(grep -oE 'stat::number_of_executed_units: [0-9]+' "$log" | grep -oE '[0-9]+') inputs, no fault"
        fi
    done
done
exit "$failed"
