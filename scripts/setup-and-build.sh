#!/usr/bin/env bash
# Installs what the build needs, fetches JUCE, builds both VST3 modules and
# installs them into ~/.vst3. Re-running it rebuilds incrementally.
set -euo pipefail
source "$(dirname "$0")/common.sh"

install_packages
build_page
configure "$VORQ_ROOT/build/release"
cmake --build "$VORQ_ROOT/build/release" --target VorqPro_VST3 VorqFree_VST3 -j "$VORQ_JOBS"

mkdir -p "$HOME/.vst3"
for name in "Vorq Pro" "Vorq Free"; do
    bundle=$(find "$VORQ_ROOT/build/release" -type d -name "$name.vst3" -path '*VST3*' | head -n1)
    [ -n "$bundle" ] || { echo "bundle $name.vst3 was not built" >&2; exit 1; }
    rm -rf "$HOME/.vst3/$name.vst3"
    cp -r "$bundle" "$HOME/.vst3/"
    # The page travels inside the bundle, next to the module.
    ls "$HOME/.vst3/$name.vst3"/Contents/*-linux/Assets/vorq-gui-*.zip > /dev/null \
        || { echo "$name.vst3 carries no front-end archive" >&2; exit 1; }
    echo "Installed $HOME/.vst3/$name.vst3 (built at $bundle)"
done
