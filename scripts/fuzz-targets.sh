# What run-fuzzers.sh and grow-fuzz-corpus.sh share: the targets as
# tests/fuzz/targets.txt lists them and where each one's inputs come from.

# name:stem:longest input:time-out, one per target.
fuzz_targets=()
while read -r name stem max_len timeout; do
    [[ -z "$name" || "$name" == \#* ]] || fuzz_targets+=("$name:$stem:$max_len:$timeout")
done < "$VORQ_ROOT/tests/fuzz/targets.txt"

# A blow-up in memory is a fault: no input of these readers needs more.
fuzz_rss_limit_mb=2048

# fuzz_selected <target name>...: the entries of fuzz_targets named, all when
# none is, one a line.
fuzz_selected() {
    local target
    for target in "${fuzz_targets[@]}"; do
        if [ $# -eq 0 ] || [[ " $* " == *" ${target%%:*} "* ]]; then
            echo "$target"
        fi
    done
}

# fuzz_inputs_of <build dir> <target name>: the folders a target starts from,
# one a line: the corpus kept in the tree, the seeds the build wrote and, for
# presets, the factory presets.
fuzz_inputs_of() {
    local kept="$VORQ_ROOT/tests/fuzz/corpus/$2"
    [ -d "$kept" ] && echo "$kept"
    echo "$1/fuzz/seeds/$2"
    [ "$2" = preset ] && echo "$VORQ_ROOT/resources/presets"
    return 0
}
