#!/usr/bin/env bash
# Fetches and unpacks a Debian 13 (trixie) source package without touching the
# system's apt sources. The mirror is read from this machine's apt configuration.
#   fetch-debian-source.sh <package> <preferred version> <version glob> <work dir>
# Prints the directory holding the downloaded files.
set -euo pipefail
pkg="$1"; want="$2"; glob="$3"; work="$4"

mirror=""
for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    while read -r key rest; do
        if [ "$key" = "URIs:" ]; then
            for uri in $rest; do
                case "$uri" in *security*) ;; *) [ -z "$mirror" ] && mirror="$uri" ;; esac
            done
        fi
    done < "$f"
done
if [ -z "$mirror" ] && [ -f /etc/apt/sources.list ]; then
    mirror=$(awk '$1=="deb" && $0 !~ /security/ { for (i=2;i<=NF;i++) if ($i ~ /^[a-z]+:\/\//) { print $i; exit } }' /etc/apt/sources.list)
fi
[ -n "$mirror" ] || { echo "no Debian mirror found in the apt configuration" >&2; exit 1; }

mkdir -p "$work/lists/partial" "$work/cache/archives/partial" "$work/download"
echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $mirror trixie main" > "$work/sources.list"
aptopts=(-o "Dir::Etc::sourcelist=$work/sources.list" -o Dir::Etc::sourceparts=-
         -o "Dir::State::Lists=$work/lists" -o "Dir::Cache=$work/cache" -o APT::Sandbox::User=root)
apt-get "${aptopts[@]}" update >&2

version="$want"
if ! apt-cache "${aptopts[@]}" showsrc "$pkg" 2>/dev/null | grep -qx "Version: $want"; then
    # A point release may have replaced the verified one: take the newest that matches.
    version=$(apt-cache "${aptopts[@]}" showsrc "$pkg" | awk '/^Version: /{print $2}' \
              | while read -r v; do case "$v" in $glob) echo "$v";; esac; done | sort -V | tail -n1)
    [ -n "$version" ] || { echo "no $pkg source matching $glob in Debian 13" >&2; exit 1; }
    echo "note: $pkg $want is gone, using $version" >&2
fi
# apt-get source may exit non-zero when a secondary file is missing; the caller checks for the files.
(cd "$work/download" && apt-get "${aptopts[@]}" source --download-only "$pkg=$version" >&2) || true
echo "$work/download"
