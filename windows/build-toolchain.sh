#!/usr/bin/env bash
# Cross-builds Qt and libjpeg-turbo for 64-bit Windows from Debian's own
# source, in a clean Debian 13 chroot as root (see toolchain.sh):
#   build-toolchain.sh CACHE_FOLDER
# CACHE_FOLDER is where the build machine keeps the results, bound here at
# /out; each result is built only if its folder is missing there, staged in
# a .new folder and renamed into place at the end, so that an interrupted
# build leaves no half of one behind.
set -euo pipefail
shopt -s inherit_errexit

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
cache=$1
toolchain=$here/mingw-w64-x86_64.cmake
# shellcheck source=windows/toolchain-settings.sh
source "$here/toolchain-settings.sh"

toolchain_keys "$here"
if [ -d "/out/$qt_key" ] && [ -d "/out/$jpeg_key" ]; then
    exit 0
fi

# apt-get source wants the release's source index beside its binary one.
sed -n 's/^deb /deb-src /p' /etc/apt/sources.list >/etc/apt/sources.list.d/saltino-source.list
apt-get update -q
# The host Qt (moc, rcc, uic and its CMake packages, Qt6HostInfo among
# them) must be the very version that is cross-built.
apt-get install -y -q --no-install-recommends dpkg-dev cmake ninja-build nasm \
    g++-mingw-w64-x86-64-posix \
    "qt6-base-dev=$qt_source_version" "qt6-base-dev-tools=$qt_source_version"

work=$(mktemp -d /var/tmp/saltino-toolchain.XXXXXX)
# apt fetches as its own user into a folder that user may write.
chown _apt "$work"

# Unpacks a source package's version into a folder whose name it prints.
# A mirror may lack the .dsc while it serves the tarballs, which apt has
# checked against the signed index all the same: then the tarballs are
# unpacked and the patches applied here, as dpkg-source would.
unpack_source() {
    local package=$1 version=$2
    local revision=${version#*:}
    local upstream=${revision%-*}
    local folder=$work/$package-$upstream
    if (cd "$work" && apt-get source -q --only-source "$package=$version" >&2); then
        echo "$folder"
        return
    fi
    local orig debian
    orig=$(compgen -G "$work/${package}_$upstream.orig.tar.*")
    debian=$(compgen -G "$work/${package}_$revision.debian.tar.*")
    [ ! -e "$work/${package}_$revision.dsc" ] || return 1
    echo "The mirror has no ${package}_$revision.dsc: unpacking its tarballs" >&2
    mkdir "$folder"
    tar -xf "$orig" -C "$folder" --strip-components=1
    tar -xf "$debian" -C "$folder"
    local patch
    while read -r patch; do
        patch -d "$folder" -p1 --quiet <"$folder/debian/patches/$patch"
    done < <(sed -e 's/#.*//' -e '/^[[:space:]]*$/d' "$folder/debian/patches/series")
    echo "$folder"
}

# Configures, builds and installs one CMake project into the stage of
# /out/KEY, telling the time the build took, with the source package's
# copyright file.
stage_build() {
    local key=$1 source=$2
    shift 2
    local build=$work/build-$key stage=/out/$key.new$cache/$key
    rm -rf "/out/$key.new"
    cmake -S "$source" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_INSTALL_PREFIX="$cache/$key" "$@"
    echo "Building $key on $(nproc) cores"
    time cmake --build "$build"
    DESTDIR=/out/$key.new cmake --install "$build"
    mkdir -p "$stage/licenses"
    cp "$source/debian/copyright" "$stage/licenses/"
}

finish_stage() {
    local key=$1
    mv "/out/$key.new$cache/$key" "/out/$key"
    rm -rf "/out/$key.new"
}

if [ ! -d "/out/$qt_key" ]; then
    qt_folder=$(unpack_source "$qt_source" "$qt_source_version")
    patch -d "$qt_folder" -p1 --quiet <"$here/$qt_patch"
    stage_build "$qt_key" "$qt_folder" "${qt_options[@]}"
    cp -r "$qt_folder/LICENSES" "/out/$qt_key.new$cache/$qt_key/licenses/"
    cp "$work/build-$qt_key/config.summary" "/out/$qt_key.new$cache/$qt_key/"
    finish_stage "$qt_key"
fi

if [ ! -d "/out/$jpeg_key" ]; then
    jpeg_folder=$(unpack_source "$jpeg_source" "$jpeg_source_version")
    stage_build "$jpeg_key" "$jpeg_folder" "${jpeg_options[@]}"
    finish_stage "$jpeg_key"
fi
