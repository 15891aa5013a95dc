#!/usr/bin/env bash
# Builds the installer twice from the same commit, in two different
# temporary folders, one after the other, each with an empty archiver cache,
# and compares what comes out byte for byte: the installer and the
# archiver's three files. Prints the SHA-256 of each for both builds; when
# they differ, diffoscope (Debian's package) says where.
#
#   tools/check-reproducible.sh [--payloads DIR] [PRESET ...]
#
# PRESET: windows (the default), native, or both. The commit is the
# checkout's HEAD; uncommitted changes are not part of it. DIR is a payload
# folder (default: the commit's resources/). Takes two full builds, the
# archiver's included: about half an hour on two cores.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
payloads=""
presets=()
while [ $# -gt 0 ]; do
    case "$1" in
        --payloads) payloads=$(cd "$2" && pwd); shift 2 ;;
        native|windows) presets+=("$1"); shift ;;
        *) echo "usage: $0 [--payloads DIR] [windows|native ...]" >&2; exit 2 ;;
    esac
done
[ ${#presets[@]} -gt 0 ] || presets=(windows)

"$here/tools/install-deps.sh"
commit=$(git -C "$here" rev-parse HEAD)
work=$(mktemp -d "${TMPDIR:-/tmp}/varnholt-reproducible.XXXXXX")
trap 'rm -rf "$work"' EXIT

# One build in its own folder, with its own empty archiver cache.
build() {  # name
    local tree="$work/$1/varnholt-$1"
    mkdir -p "$tree"
    git -C "$here" archive "$commit" | tar -x -C "$tree"
    local options=(-DVARNHOLT_ARCHIVER_CACHE="$work/$1/archiver-cache")
    [ -z "$payloads" ] || options+=(-DVARNHOLT_PAYLOAD_DIR="$payloads")
    for preset in "${presets[@]}"; do
        echo "== build $1: $preset (in $tree)" >&2
        (cd "$tree" && cmake --preset "$preset" "${options[@]}" >/dev/null &&
            cmake --build --preset "$preset" --target installer >"$work/$1-$preset.log" 2>&1) ||
            { tail -n 30 "$work/$1-$preset.log" >&2; exit 1; }
    done
}

# The files a build gives, relative to its tree.
products() {  # preset
    case "$1" in
        windows) echo build/windows/VarnholtZhInstaller.exe ;;
        native) echo build/native/varnholt-zh-installer ;;
    esac
    for file in 7za.exe 7za.dll 7zxa.dll; do echo "build/$1/payloads/archiver/$file"; done
}

build first
sleep 2  # a later time, for anything that would stamp one
build second

status=0
for preset in "${presets[@]}"; do
    for product in $(products "$preset"); do
        a="$work/first/varnholt-first/$product"
        b="$work/second/varnholt-second/$product"
        sum_a=$(sha256sum "$a" | cut -d' ' -f1)
        sum_b=$(sha256sum "$b" | cut -d' ' -f1)
        echo "first build   $sum_a  $product"
        echo "second build  $sum_b  $product"
        if [ "$sum_a" != "$sum_b" ]; then
            echo "DIFFERENT: $product"
            status=1
            if ! command -v diffoscope >/dev/null; then
                sudo=""
                [ "$(id -u)" -eq 0 ] || sudo="sudo"
                DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends \
                    diffoscope-minimal >/dev/null || true
            fi
            diffoscope --text - "$a" "$b" | head -n 80 || true
        fi
    done
done
if [ $status -eq 0 ]; then
    echo "reproducible: both builds of $commit gave the same bytes"
fi
exit $status
