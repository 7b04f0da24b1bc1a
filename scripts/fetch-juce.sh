#!/usr/bin/env bash
# Puts JUCE 8 with Debian's patches into $VORQ_DEPS/juce (extracted once), then
# applies our own fixes from scripts/juce-patches that the tree lacks, so an
# older cache picks up a new fix too. Prints the tree's path.
set -euo pipefail
deps="${VORQ_DEPS:-$HOME/.cache/vorq-deps}"
dest="$deps/juce"
here="$(cd "$(dirname "$0")" && pwd)"

# The tree lists the patches it holds (name and content hash): a later patch
# may change lines an earlier one added, so that one no longer reverses
# cleanly once both are in. A patch changed since it went in is applied anew,
# and fails loudly if it cannot be.
apply_our_patches() {
    local tree="$1" p entry applied="$1/.vorq-patches-applied"
    touch "$applied"
    for p in "$here"/juce-patches/*.patch; do
        [ -e "$p" ] || continue
        entry="$(basename "$p") $(sha256sum < "$p" | cut -c1-16)"
        grep -qxF "$entry" "$applied" && continue
        # Trees patched before the list was kept: a patch already in reverses cleanly.
        if ! patch -d "$tree" -p1 -R --dry-run -s -f < "$p" > /dev/null 2>&1; then
            patch -d "$tree" -p1 -N -s < "$p" >&2 || { echo "cannot apply $p to $tree" >&2; exit 1; }
        fi
        echo "$entry" >> "$applied"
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
