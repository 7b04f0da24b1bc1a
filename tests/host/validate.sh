#!/usr/bin/env bash
# Runs Steinberg's validator on one bundle. The module declares one program with
# an empty name, which "Scan Programs" reports as a failure; every other check must pass.
set -uo pipefail
validator="$1"; bundle="$2"
log=$(mktemp); trap 'rm -f "$log"' EXIT
timeout 600 "$validator" "$bundle" > "$log" 2>&1
status=$?
failed=$(awk '/^\[[^]]*\]$/ && !/^\[(Succeeded|XXXXXXX Failed)\]$/ { name=substr($0, 2, length($0)-2) }
              /^\[XXXXXXX Failed\]$/ { print name }' "$log" | sort -u | paste -sd ';' -)
result=$(grep '^Result:' "$log" | tail -n1)
echo "$(basename "$bundle"): ${result:-no result line} (exit $status)"
if [ -z "$result" ]; then
    cat "$log"; echo "validator produced no result"; exit 1
fi
if [ "$failed" != "Scan Programs" ]; then
    cat "$log"; echo "unexpected failed checks: '${failed}' (only 'Scan Programs' is expected)"; exit 1
fi
# The failure must be exactly the one program without a name, nothing else in that check.
if ! grep -q '(1 programs)' "$log" || ! grep -q 'Program 000: has no name' "$log"; then
    cat "$log"; echo "expected exactly one program with an empty name"; exit 1
fi
exit 0
