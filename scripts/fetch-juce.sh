#!/usr/bin/env bash
# Puts JUCE 8 with Debian's patches into $VORQ_DEPS/juce (extracted once), then
# applies our own fixes from scripts/juce-patches that the tree lacks, so an
# older cache picks up a new fix too. Prints the tree's path.
set -euo pipefail
deps="${VORQ_DEPS:-$HOME/.cache/vorq-deps}"
dest="$deps/juce"
here="$(cd "$(dirname "$0")" && pwd)"

apply_our_patches() {
    local tree="$1" p
    for p in "$here"/juce-patches/*.patch; do
        [ -e "$p" ] || continue
        # Already in the tree: it reverses cleanly.
        patch -d "$tree" -p1 -R --dry-run -s -f < "$p" > /dev/null 2>&1 && continue
        patch -d "$tree" -p1 -N -s < "$p" >&2 || { echo "cannot apply $p to $tree" >&2; exit 1; }
    done
}

if [ ! -f "$dest/CMakeLists.txt" ]; then
    work="$(mktemp -d)"; trap 'rm -rf "$work"' EXIT
    dl=$("$here/fetch-debian-source.sh" juce 8.0.6+ds-2 '8.0.*' "$work")
    dsc=$(ls "$dl"/juce_*.dsc 2>/dev/null | head -n1)
    [ -n "$dsc" ] || { echo "JUCE source package could not be fetched" >&2; exit 1; }
    mkdir -p "$deps"
    rm -rf "$dest.tmp"
    dpkg-source --no-check -x "$dsc" "$dest.tmp" >&2
    mv "$dest.tmp" "$dest"
fi
apply_our_patches "$dest"
echo "$dest"
