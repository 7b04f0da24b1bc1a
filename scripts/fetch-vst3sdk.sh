#!/usr/bin/env bash
# Builds Steinberg's VST3 validator from Debian 13's vst3sdk sources into
# $VORQ_DEPS/vst3sdk (skipped when already built). Prints the validator's path.
set -euo pipefail
deps="${VORQ_DEPS:-$HOME/.cache/vorq-deps}"
src="$deps/vst3sdk"
bin="$src/build/bin/Release/validator"
[ -x "$bin" ] && { echo "$bin"; exit 0; }
here="$(cd "$(dirname "$0")" && pwd)"
if [ ! -f "$src/CMakeLists.txt" ]; then
    work="$(mktemp -d)"; trap 'rm -rf "$work"' EXIT
    dl=$("$here/fetch-debian-source.sh" vst3sdk '3.7.10.14+~4.13.3-4' '3.7.*' "$work")
    main=$(ls "$dl"/vst3sdk_*.orig.tar.* 2>/dev/null | head -n1)
    [ -n "$main" ] || { echo "vst3sdk tarballs could not be fetched" >&2; exit 1; }
    rm -rf "$src.tmp"; mkdir -p "$src.tmp"
    tar -xf "$main" -C "$src.tmp" --strip-components=1
    for part in base cmake pluginterfaces public-sdk:public.sdk vstgui4; do
        tarball=$(ls "$dl"/vst3sdk_*.orig-"${part%%:*}".tar.* 2>/dev/null | head -n1)
        part="${part##*:}"
        [ -n "$tarball" ] || { echo "vst3sdk component $part missing" >&2; exit 1; }
        mkdir -p "$src.tmp/$part"
        tar -xf "$tarball" -C "$src.tmp/$part" --strip-components=1
    done
    mv "$src.tmp" "$src"
fi
cmake -S "$src" -B "$src/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DSMTG_ENABLE_VSTGUI_SUPPORT=OFF -DSMTG_ENABLE_VST3_PLUGIN_EXAMPLES=OFF \
    -DSMTG_ENABLE_VST3_HOSTING_EXAMPLES=ON -DSMTG_RUN_VST_VALIDATOR=OFF >&2
cmake --build "$src/build" --target validator >&2
[ -x "$bin" ] || { echo "validator did not build" >&2; exit 1; }
echo "$bin"
