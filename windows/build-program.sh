#!/usr/bin/env bash
# Builds the Windows program from the tree it is in, with the Qt and
# libjpeg-turbo that toolchain.sh keeps, and leaves the zip and the installer
# in OUTPUT_FOLDER; with --test, also runs the tests under Wine. Runs as root
# in a clean Debian 13 chroot (see build.sh windows):
#   build-program.sh QT_FOLDER JPEG_FOLDER OUTPUT_FOLDER [--test]
set -euo pipefail
shopt -s inherit_errexit

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
qt=$1 jpeg=$2 output=$3
testing=${4:-}
# shellcheck source=windows/toolchain-settings.sh
source "$here/windows/toolchain-settings.sh"

packages=(cmake ninja-build g++-mingw-w64-x86-64-posix nsis zip icoutils python3
          "qt6-base-dev=$qt_source_version" "qt6-base-dev-tools=$qt_source_version")
# Wine and a display for the tests, and the build machine's own compiler and
# libjpeg for the references they compare with.
test_packages=(wine wine64 fonts-wine fonts-paratype xvfb xauth xdotool imagemagick xclip
               python3-pil python3-xlib g++ unzip)
if [ "$testing" = --test ]; then
    packages+=("${test_packages[@]}")
fi
apt-get update -q
apt-get install -y -q --no-install-recommends "${packages[@]}"

build=/var/tmp/saltino-windows
options=()
if [ "$testing" = --test ]; then
    options=(-DBUILD_TESTING=ON "-DCMAKE_CROSSCOMPILING_EMULATOR=$here/windows/wine-test.sh")
else
    options=(-DBUILD_TESTING=OFF)
fi
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_TOOLCHAIN_FILE="$here/windows/mingw-w64-x86_64.cmake" \
    "-DCMAKE_PREFIX_PATH=$qt;$jpeg" "-DCMAKE_FIND_ROOT_PATH=$qt;$jpeg" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake "${options[@]}"
cmake --build "$build"
"$here/windows/package.sh" "$build" "$qt" "$jpeg"
mkdir -p "$output"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$build/CMakeCache.txt")
zip=$output/saltino-$version-windows-x86_64.zip
setup=$output/saltino-$version-setup.exe
cp "$build/${zip##*/}" "$zip"
cp "$build/${setup##*/}" "$setup"

if [ "$testing" = --test ]; then
    "$here/windows/test-program.sh" "$build" "$qt" "$zip" "$setup" "$output/wine-tests"
fi
