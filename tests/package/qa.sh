#!/usr/bin/env bash
# Debian's own checks of the package, each in a clean chroot of unstable:
#   qa.sh OUTPUT_FOLDER
# - the build with its tests, lintian, the package test and the autopkgtest,
#   and the same in a clean chroot of Debian 12;
# - lintian on the source package, Standards-Version included;
# - piuparts: install, remove and purge, nothing left behind;
# - reprotest: two builds under varied environments give the same package;
# - the cross-builds for arm64 and armhf, whose programs start under qemu;
# - blhc: every compiler and linker call of the build carries the hardening flags;
# - two builds in a row in one tree, debian/rules clean leaving it as it was.
# Runs as root; prints a line for each check, and its summary at the end.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
output=$(mkdir -p "$1" && realpath "$1")
chroot_run=$here/debian-chroot.sh
mirror=$("$here/debian-mirror.sh")
summary=$output/summary.txt
# Each check starts from an empty folder: reprotest wants its store empty,
# and nothing an earlier run left is checked again.
rm -rf "$output"/{unstable,bookworm,source,reprotest,cross-arm64,cross-armhf,twice}
: >"$summary"
failed=0

# check NAME COMMAND...: runs a check, its output in NAME.log.
check() {
    local name=$1 started status
    shift
    started=$(date +%s)
    echo "=== $name"
    set +e
    (set -e && "$@") >"$output/$name.log" 2>&1
    if [ $? -eq 0 ]; then status=passed; else status=FAILED; failed=1; fi
    set -e
    printf '%-34s %s in %d s\n' "$name" "$status" "$(($(date +%s) - started))" | tee -a "$summary"
}

# package_on RELEASE: the package check in a clean chroot of RELEASE, its
# output in a folder named after the release.
package_on() {
    "$chroot_run" "$1" "$output/$1" /build/saltino/tests/package/check-package.sh /build/saltino /out
}

# The source package as unstable's lintian sees it: no tag at all.
source_lintian() {
    "$chroot_run" unstable "$output/source" sh -ec '
        apt-get update -qq
        apt-get install -y -qq --no-install-recommends lintian dpkg-dev
        cd /build && dpkg-source -b saltino
        lintian -I saltino_*.dsc | tee /out/lintian.txt
        [ ! -s /out/lintian.txt ]'
}

# piuparts from a base system of unstable that mmdebstrap makes; only
# debconf's own leftover of unstable may stay behind.
piuparts_on_unstable() {
    local base=${SALTINO_CACHE:-/var/cache/saltino}/chroots/piuparts-unstable.tar.gz
    if [ ! -s "$base" ] || [ -n "$(find "$base" -mtime +7)" ]; then
        mmdebstrap --variant=minbase unstable "${base%.tar.gz}.new.tar.gz" \
            "deb [check-valid-until=no] $mirror sid main"
        mv "${base%.tar.gz}.new.tar.gz" "$base"
    fi
    piuparts --no-check-valid-until -d sid -m "$mirror" -b "$base" \
        --ignore=/var/cache/debconf/tmp.ci/ "$output"/unstable/saltino_*_amd64.deb
}

reproducible() {
    "$chroot_run" unstable "$output/reprotest" sh -ec '
        apt-get update -qq
        apt-get install -y -qq --no-install-recommends reprotest diffoscope-minimal disorderfs faketime \
            locales-all fakeroot
        cd /build/saltino && apt-get build-dep -y -qq .
        reprotest --vary=-user_group,-domain_host --store-dir=/out/artifacts . -- null'
}

# cross_build ARCH TRIPLET QEMU: the package for another processor, and its
# program started under qemu-user: offscreen it keeps running until stopped,
# and with no display it says so and ends with status 1.
cross_build() {
    "$chroot_run" unstable "$output/cross-$1" sh -ec '
        arch=$1 qemu=$3
        dpkg --add-architecture "$arch"
        apt-get update -qq
        apt-get install -y -qq --no-install-recommends "crossbuild-essential-$arch" qemu-user file
        cd /build/saltino
        apt-get build-dep -y -qq -a "$arch" -Pcross,nocheck .
        dpkg-buildpackage -a "$arch" -Pcross,nocheck -us -uc -b
        dpkg-deb -x ../saltino_*_"$arch".deb /tmp/installed
        program=/tmp/installed/usr/bin/saltino
        file "$program" | tee /out/file.txt
        status=0
        QT_QPA_PLATFORM=offscreen timeout 20 "$qemu" "$program" || status=$?
        [ "$status" -eq 124 ] || { echo "offscreen, the program ended with $status"; exit 1; }
        status=0
        env -u DISPLAY -u WAYLAND_DISPLAY "$qemu" "$program" 2>/out/no-display.txt || status=$?
        cat /out/no-display.txt
        [ "$status" -eq 1 ] || { echo "with no display, the program ended with $status"; exit 1; }
        cp ../saltino_*_"$arch".deb /out/' sh "$@"
    grep -q "$2" "$output/cross-$1/file.txt"
}

# unstable's blhc on unstable's build log; CMake's moc predefinition
# commands compile nothing and are the only lines passed over.
hardening_flags() {
    "$chroot_run" unstable "$output/unstable" sh -ec '
        apt-get update -qq
        apt-get install -y -qq --no-install-recommends blhc
        blhc --debian --all --ignore-line ".* -dM -E .*" /out/build.log'
}

# The tree as cloned after a build and debian/rules clean; then a second build.
built_twice() {
    "$chroot_run" unstable "$output/twice" sh -ec '
        apt-get update -qq
        cd /build/saltino && apt-get build-dep -y -qq .
        cp -a /build/saltino /build/pristine
        DEB_BUILD_OPTIONS=nocheck dpkg-buildpackage -us -uc -b
        debian/rules clean
        diff -r --no-dereference /build/pristine /build/saltino
        DEB_BUILD_OPTIONS=nocheck dpkg-buildpackage -us -uc -b'
}

check package-on-unstable package_on unstable
check source-lintian source_lintian
check package-on-bookworm package_on bookworm
check piuparts piuparts_on_unstable
check reprotest reproducible
check cross-arm64 cross_build arm64 "ARM aarch64" qemu-aarch64
check cross-armhf cross_build armhf "ARM, EABI5" qemu-arm
check blhc hardening_flags
check built-twice built_twice

echo
cat "$summary"
exit "$failed"
