# Shared by the README's commands: paths, ccache and one configure step.
VORQ_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export VORQ_DEPS="${VORQ_DEPS:-$HOME/.cache/vorq-deps}"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
# Paths below the tree hash relatively, so every build folder shares the cache.
export CCACHE_BASEDIR="$VORQ_ROOT"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-10G}"
export CCACHE_NOHASHDIR=1
# Our targets use a precompiled header: ccache caches them only with these.
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"
# A hit still hashes every header it read, the 400 MB precompiled one too (3 s a
# unit); remembered by inode, that is done once per header file instead.
export CCACHE_INODECACHE="${CCACHE_INODECACHE:-true}"
VORQ_JOBS="${VORQ_JOBS:-$(nproc)}"

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

install_packages() {
    local missing=()
    while read -r p; do
        [ -n "$p" ] || continue
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done < "$VORQ_ROOT/scripts/packages.txt"
    if [ "${#missing[@]}" -gt 0 ]; then
        echo "==> installing ${missing[*]}"
        as_root apt-get update
        DEBIAN_FRONTEND=noninteractive as_root apt-get install -y --no-install-recommends "${missing[@]}"
    fi
}

# The page shown in the plug-in window, built into frontend/dist before CMake
# packs it next to each module. Node and npm come with the machine image.
build_page() {
    (cd "$VORQ_ROOT/frontend" && npm ci --no-audit --no-fund && npm run build)
}

# configure <build dir> [cmake args...]
configure() {
    local dir="$1"; shift
    local juce
    juce="$("$VORQ_ROOT/scripts/fetch-juce.sh")"
    cmake -S "$VORQ_ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
        -DVORQ_JUCE_DIR="$juce" "$@"
}
