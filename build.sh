#!/usr/bin/env bash
# Sets Saltino up on Debian 12 or 13 and runs it or its tests:
#   ./build.sh run    installs what is missing, builds, starts the program
#   ./build.sh test   installs what is missing, builds, runs the whole test suite
#   ./build.sh bench  installs what is missing, builds, runs the benchmark
#   ./build.sh windows  builds the Windows program's zip and installer, from
#                     the committed tree, into build-windows/
#   ./build.sh qa     Debian's checks of the package in clean chroots: unstable's
#                     build, lintian and autopkgtest, piuparts, reprotest, the
#                     cross-builds and blhc
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build_dir=${SALTINO_BUILD_DIR:-$here/build}
release=$(. /etc/os-release && echo "${VERSION_CODENAME:-unknown}")

build_packages=(cmake g++ make pkg-config qt6-base-dev qt6-base-dev-tools qt6-base-private-dev libgl-dev
                libjpeg62-turbo-dev libxcb1-dev libwayland-dev)
# The window's font: PT Sans, whose captions are as wide as the layout's.
run_packages=(fonts-paratype)
test_packages=(git xvfb xauth xdotool imagemagick xclip python3 python3-xlib python3-pil
               dpkg-dev file desktop-file-utils appstream at-spi2-core dbus-daemon python3-pyatspi openbox
               weston wl-clipboard qt6-wayland man-db fontconfig mutter kwin-wayland kwin-style-breeze xwayland
               g++-aarch64-linux-gnu g++-riscv64-linux-gnu g++-powerpc64le-linux-gnu g++-s390x-linux-gnu
               g++-arm-linux-gnueabihf g++-i686-linux-gnu qemu-user
               mmdebstrap gdb
               adwaita-qt6 qt6-gtk-platformtheme fonts-dejavu-core)
# The caption test's desktop styles: Breeze for Qt 6 (kde-style-breeze) and
# Oxygen's came with Debian 13; Adwaita for Qt, GTK's theme for Qt and a font
# wider than the layout's, which the captions must fit too, are in both.
[ "$release" = bookworm ] || test_packages+=(kde-style-oxygen-qt6)
bench_packages=(xvfb libx11-dev libxtst-dev)
qa_packages=(mmdebstrap piuparts git)
windows_packages=(mmdebstrap git)

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

install_missing() {
    local missing=()
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return
    echo "Installing: ${missing[*]}"
    as_root apt-get update -qq
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# The committed tree, as git archive gives it, in a new folder.
committed_tree() {
    local tree
    tree=$(mktemp -d)/saltino
    mkdir -p "$tree"
    git -C "$here" archive --format=tar HEAD | tar -C "$tree" -xf -
    echo "$tree"
}

# package_here [--nocheck]: the Debian package built from the committed tree
# and checked on this machine.
package_here() {
    local tree output=$build_dir-package/$release
    tree=$(committed_tree)
    rm -rf "$output"
    "$here/tests/package/check-package.sh" "$tree" "$output" "$@"
    rm -rf "$(dirname "$tree")"
}

# package_on RELEASE [--build-only]: the same in a clean chroot of RELEASE.
package_on() {
    local other=$1
    shift
    rm -rf "$build_dir-package/$other"
    as_root "$here/tests/package/debian-chroot.sh" "$other" "$build_dir-package/$other" \
        /build/saltino/tests/package/check-package.sh /build/saltino /out "$@"
}

# build DIRECTORY [CMAKE OPTION...]; every option the suite depends on is
# given each time, so that nothing a folder cached from before stays in force.
build() {
    local dir=$1
    shift
    cmake -S "$here" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
    cmake --build "$dir" --parallel "$(nproc)"
}

# The Windows program, built from the committed tree in a clean Debian 13
# chroot with the Qt and libjpeg-turbo that windows/toolchain.sh keeps (and
# builds once); the zip and the installer go to build-windows/. With --test,
# the chroot runs the tests under Wine as well.
windows_program() {
    local folders qt jpeg
    folders=$(as_root "$here/windows/toolchain.sh")
    qt=$(sed -n 1p <<<"$folders")
    jpeg=$(sed -n 2p <<<"$folders")
    as_root env SALTINO_CHROOT_SHARE="$qt:$jpeg" "$here/tests/package/debian-chroot.sh" trixie "$here/build-windows" \
        /build/saltino/windows/build-program.sh "$qt" "$jpeg" /out "$@"
}

# suite DIRECTORY LEFT_OUT [CMAKE OPTION...]: a whole build with every test
# but those whose names match LEFT_OUT (a regular expression; none where empty).
suite() {
    local dir=$1 left_out=$2
    shift 2
    build "$dir" -DBUILD_TESTING=ON -DSALTINO_DESKTOP_TESTS=ON -DSALTINO_BUILD_BENCHMARK=OFF "$@"
    (cd "$dir" && ctest --output-on-failure --no-tests=error --parallel "$(nproc)" ${left_out:+--exclude-regex "$left_out"})
}

case "${1:-}" in
run)
    install_missing "${build_packages[@]}" "${run_packages[@]}"
    build "$build_dir" -DBUILD_TESTING=OFF -USALTINO_SOFT_EXTENDED -DSALTINO_SANITIZE=OFF
    exec "$build_dir/ui/saltino"
    ;;
test)
    stage_logs=$build_dir-stages
    rm -rf "$stage_logs"
    mkdir -p "$stage_logs"
    # shellcheck source=tests/stages.sh
    source "$here/tests/stages.sh"
    trap stage_table EXIT
    stage "the packages the tests need" install_missing "${build_packages[@]}" "${run_packages[@]}" "${test_packages[@]}"
    # Qt for Windows is the longest build and needs nothing of the others:
    # it takes what the processors have to spare beside them, at the lowest
    # priority, where nothing else waits for it.
    stage_beside "Qt and libjpeg-turbo for Windows, at the lowest priority" \
        as_root chrt --idle 0 ionice -c 3 "$here/windows/toolchain.sh"
    # The x87 build, as the program ships, and the reference that the
    # software type is compared with bit for bit, here, on the other
    # processor families and on an x86-64 without the fused multiply-add.
    stage "suite: x87, as the program ships" \
        suite "$build_dir" "" -DSALTINO_SOFT_EXTENDED=OFF -DSALTINO_SANITIZE=OFF -DSALTINO_FINGERPRINT_TESTS=ON
    # The whole suite once more with the software extended arithmetic, which
    # must draw the same figure bit for bit, under AddressSanitizer and
    # UndefinedBehaviorSanitizer, where any report fails it: the arithmetic of
    # every processor without an x87, and the program's every path, checked.
    # It leaves out what would prove nothing new here: the start race, which
    # is the same whatever the arithmetic, while every other end-to-end test
    # starts the program under the sanitizers too; and GNOME's and KDE's
    # desktops, which the x87 suite runs: the software type's drawing is held
    # against the engine's under Xvfb and on weston here, and the window's
    # code that those desktops take runs here in the window's tests; the race
    # at the end of a Wayland connection, made under gdb on mutter, is Qt's,
    # whatever the arithmetic, and the program's end on weston runs here.
    ASAN_OPTIONS=detect_leaks=1 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    LSAN_OPTIONS=suppressions=$here/tests/lsan.supp:print_suppressions=0 \
        stage "suite: software type, under the sanitizers" \
        suite "$build_dir-checked" '^e2e_(only_client|gnome|kde|wayland_exit)$' \
        -DSALTINO_SOFT_EXTENDED=ON -DSALTINO_SANITIZE=ON -DSALTINO_FINGERPRINT_TESTS=OFF
    # The package as Debian 12 builds it; its build-time tests are those that
    # the x87 suite has just run on this same system.
    stage "Debian package, here" package_here --nocheck
    # Debian 13's check of the package, and a break on unstable before it
    # reaches Debian: unstable's Qt and compilers build the package and run
    # its build-time tests. Both run beside the Windows program, in chroots.
    stage_beside "Debian package, on unstable: build and lintian" package_on unstable --build-only
    stage_beside "Debian package, on Debian 13" package_on trixie
    stage_join "Qt and libjpeg-turbo for Windows, at the lowest priority"
    stage "Windows program, tested under Wine" windows_program --test
    stage_join "Debian package, on Debian 13"
    stage_join "Debian package, on unstable: build and lintian"
    ;;
windows)
    install_missing "${windows_packages[@]}"
    windows_program
    ;;
bench)
    install_missing "${build_packages[@]}" "${run_packages[@]}" "${bench_packages[@]}"
    # As the program ships, then with the software type alone.
    for arithmetic in OFF ON; do
        build "$build_dir-bench-$arithmetic" -DBUILD_TESTING=OFF -DSALTINO_SOFT_EXTENDED=$arithmetic \
            -DSALTINO_SANITIZE=OFF -DSALTINO_BUILD_BENCHMARK=ON
        "$here/bench/run.sh" "$build_dir-bench-$arithmetic/bench/saltino_bench"
    done
    ;;
qa)
    install_missing "${qa_packages[@]}"
    as_root "$here/tests/package/qa.sh" "$build_dir-qa"
    ;;
*)
    echo "usage: $0 run|test|bench|windows|qa" >&2
    exit 2
    ;;
esac
