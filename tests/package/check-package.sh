#!/usr/bin/env bash
# Builds the Debian package from a source tree as the archive builds it, and
# checks it: lintian shows no tag at all, the package holds and depends on what
# it should, and its autopkgtest passes against the installed package.
#   check-package.sh SOURCE_TREE OUTPUT_FOLDER [--build-only | --nocheck]
# With --build-only, the build with its tests and lintian alone; with
# --nocheck, all but the build-time tests. Runs as root or with sudo on any
# Debian release. The build works in a copy of the tree; the package, its
# build log and lintian's report go to the output folder.
set -euo pipefail

source_tree=$(realpath "$1")
mkdir -p "$2"
output=$(realpath "$2")
choice=${3:-}
tests=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

tools=(dpkg-dev debhelper lintian)
# The package test's own tools: identify, desktop-file-validate, appstreamcli,
# man, fc-match, and Xvfb to see what the program loads.
[ "$choice" = --build-only ] || tools+=(autopkgtest python3 python3-xlib python3-pil imagemagick
                                        desktop-file-utils appstream man-db fontconfig xvfb xdotool dbus-daemon)
as_root apt-get update -qq
as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${tools[@]}"
if [ "$choice" = --nocheck ]; then
    export DEB_BUILD_OPTIONS="nocheck ${DEB_BUILD_OPTIONS:-}"
    profiles=(-Pnocheck)
else
    profiles=()
fi
as_root env DEBIAN_FRONTEND=noninteractive apt-get build-dep -y -qq "${profiles[@]}" "$source_tree"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -a "$source_tree" "$work/saltino"

(cd "$work/saltino" && dpkg-buildpackage -us -uc -b "${profiles[@]}") 2>&1 | tee "$output/build.log"

lintian -I "$work"/saltino_*.changes | tee "$output/lintian.txt"
if [ -s "$output/lintian.txt" ]; then
    echo "lintian has something to say about the package" >&2
    exit 1
fi

deb=$(echo "$work"/saltino_*_"$(dpkg --print-architecture)".deb)
cp "$deb" "$output/"
[ "$choice" != --build-only ] || exit 0
(cd "$tests" && SALTINO_DEB=$deb dbus-run-session -- /usr/bin/python3 -m unittest -v test_package)
as_root autopkgtest --no-built-binaries "$deb" "$work/saltino" -- null
