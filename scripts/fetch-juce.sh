#!/usr/bin/env bash
# Puts JUCE 8 with Debian's patches into $VORQ_DEPS/juce (skipped when present).
set -euo pipefail
deps="${VORQ_DEPS:-$HOME/.cache/vorq-deps}"
dest="$deps/juce"
[ -f "$dest/CMakeLists.txt" ] && { echo "$dest"; exit 0; }
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"; trap 'rm -rf "$work"' EXIT
dl=$("$here/fetch-debian-source.sh" juce 8.0.6+ds-2 '8.0.*' "$work")
dsc=$(ls "$dl"/juce_*.dsc 2>/dev/null | head -n1)
[ -n "$dsc" ] || { echo "JUCE source package could not be fetched" >&2; exit 1; }
mkdir -p "$deps"
rm -rf "$dest.tmp"
dpkg-source --no-check -x "$dsc" "$dest.tmp" >&2
mv "$dest.tmp" "$dest"
echo "$dest"
