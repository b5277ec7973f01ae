#!/usr/bin/env bash
# Makes sure that Qt and libjpeg-turbo for 64-bit Windows are in the cache,
# building them in a clean Debian 13 chroot where they are not (as root, on
# Debian 12 or 13), and prints their two folders, Qt's first:
#   windows/toolchain.sh
# The chroot builds the committed tree, so windows/ must have no changes
# that are not committed for the two to agree on the folders' names.
set -euo pipefail
shopt -s inherit_errexit

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cache=${SALTINO_CACHE:-/var/cache/saltino}/windows
# shellcheck source=windows/toolchain-settings.sh
source "$here/windows/toolchain-settings.sh"

toolchain_keys "$here/windows"
qt=$cache/$qt_key
jpeg=$cache/$jpeg_key
if [ ! -d "$qt" ] || [ ! -d "$jpeg" ]; then
    if [ -n "$(git -C "$here" status --porcelain -- windows)" ]; then
        echo "windows/ has changes that are not committed, which the chroot would not build" >&2
        exit 1
    fi
    # Only the two folders go to standard output.
    "$here/tests/package/debian-chroot.sh" trixie "$cache" \
        /build/saltino/windows/build-toolchain.sh "$cache" >&2
    for folder in "$qt" "$jpeg"; do
        if [ ! -d "$folder" ]; then
            echo "The chroot's build left no $folder" >&2
            exit 1
        fi
    done
fi
printf '%s\n' "$qt" "$jpeg"
