#!/usr/bin/env bash
# Grows the corpus kept in tests/fuzz/corpus/<target>: runs each target for
# the time given from that corpus (scripts/run-fuzzers.sh), then merges what
# the runs found into it with libFuzzer's -set_cover_merge=1 in both locales.
# What stays is a near-smallest set of inputs that reach every feature the
# seeds alone do not (half as many as -merge=1 keeps); files are named by
# their content's SHA-1, as libFuzzer names them. With 0 seconds it only
# merges what the last runs left in the build folder.
#
#   scripts/grow-fuzz-corpus.sh <build dir> <seconds per run> [target...]
set -euo pipefail
source "$(dirname "$0")/common.sh"
source "$(dirname "$0")/fuzz-targets.sh"

[ $# -ge 2 ] || { echo "usage: $0 <build dir> <seconds per run> [target...]" >&2; exit 2; }
build="$(cd "$1" && pwd)"
seconds="$2"
shift 2

# A fault found fails the script, after the merge: what the runs found
# besides it is worth keeping.
run_status=0
if [ "$seconds" -gt 0 ]; then
    "$VORQ_ROOT/scripts/run-fuzzers.sh" "$build" "$seconds" "$@" || run_status=$?
fi

merge_one() {
    local target="$1" name stem max_len timeout
    IFS=: read -r name stem max_len timeout <<< "$target"
    local kept="$VORQ_ROOT/tests/fuzz/corpus/$name" work="$build/fuzz/merge/$name"
    rm -rf "$work"
    mkdir -p "$work/into" "$work/tmp"
    # The seeds come first, under names of their own: what the merge adds
    # beside them is what the corpus keeps.
    local i=0 file
    while IFS= read -r -d '' file; do
        cp "$file" "$work/into/seed-$i"
        i=$((i + 1))
    done < <(fuzz_inputs_of "$build" "$name" | grep -vxF "$kept" | tr '\n' '\0' | xargs -0 -I{} find {} -type f -print0)
    local from=("$build/fuzz/run/corpus/$name")
    [ -d "$kept" ] && from+=("$kept")
    # Coverage differs by locale (JUCE's character classes follow it): the
    # second merge adds what only the UTF-8 one reaches.
    for locale in C C.UTF-8; do
        TMPDIR="$work/tmp" VORQ_FUZZ_LOCALE="$locale" "$build/tests/fuzz/Vorq${stem}Fuzzer" -set_cover_merge=1 \
            -max_len="$max_len" -timeout="$timeout" -rss_limit_mb="$fuzz_rss_limit_mb" \
            "$work/into" "${from[@]}" > "$work/merge-$locale.log" 2>&1 \
            || { echo "==> merging $name ($locale) failed:"; tail -20 "$work/merge-$locale.log"; return 1; }
    done
    rm -rf "$kept"
    mkdir -p "$kept"
    find "$work/into" -type f -regextype posix-extended -regex '.*/[0-9a-f]{40}' -exec mv -t "$kept" {} +
    echo "==> corpus $name: $(find "$kept" -type f | wc -l) inputs, $(du -sb "$kept" | cut -f1) bytes"
}

failed=0
while read -r target; do
    merge_one "$target" || failed=1
done < <(fuzz_selected "$@")
if [ "$run_status" -ne 0 ]; then
    echo "==> the runs found a fault (above): mend it and keep its input in tests/fuzz/regressions/<target>"
    failed=1
fi
exit "$failed"
