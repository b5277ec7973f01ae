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

# The window's font: Liberation 2 is fonts-liberation from Debian 13 on, and
# fonts-liberation2 before.
if [ "$release" = bookworm ]; then font=fonts-liberation2; else font=fonts-liberation; fi

build_packages=(cmake g++ make pkg-config qt6-base-dev qt6-base-dev-tools libgl-dev libjpeg62-turbo-dev libxcb1-dev)
run_packages=("$font")
test_packages=(git xvfb xauth xdotool imagemagick xclip python3 python3-xlib python3-pil
               dpkg-dev file desktop-file-utils appstream at-spi2-core dbus-daemon python3-pyatspi openbox
               weston wl-clipboard qt6-wayland man-db fontconfig mutter kwin-wayland kwin-style-breeze xwayland
               g++-aarch64-linux-gnu g++-riscv64-linux-gnu g++-powerpc64le-linux-gnu g++-s390x-linux-gnu
               g++-arm-linux-gnueabihf g++-i686-linux-gnu qemu-user
               mmdebstrap)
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

# The Debian package built from the committed tree and checked, on this
# machine and in a clean chroot of each other release named.
package() {
    local tree output=$build_dir-package
    tree=$(committed_tree)
    rm -rf "$output"
    "$here/tests/package/check-package.sh" "$tree" "$output/$release"
    rm -rf "$(dirname "$tree")"
    for other in "$@"; do
        [ "$other" = "$release" ] && continue
        as_root "$here/tests/package/debian-chroot.sh" "$other" "$output/$other" \
            /build/saltino/tests/package/check-package.sh /build/saltino /out
    done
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

# stage NAME COMMAND...: runs one stage of the command, timed; a failing
# stage ends the command. The table of the stages, their times and their
# outcomes is printed at the end, whatever the outcome.
stage_rows=()
stage() {
    local name=$1 started=$SECONDS status
    shift
    echo "=== $name"
    set +e
    (set -e && "$@")
    status=$?
    set -e
    stage_rows+=("$name|$((SECONDS - started))|$status")
    return "$status"
}

stage_table() {
    local row name seconds status total=0 outcome
    [ ${#stage_rows[@]} -gt 0 ] || return 0
    echo
    printf '%-44s %11s  %s\n' stage time outcome
    for row in "${stage_rows[@]}"; do
        IFS='|' read -r name seconds status <<<"$row"
        total=$((total + seconds))
        if [ "$status" -eq 0 ]; then outcome=passed; else outcome="FAILED (status $status)"; fi
        printf '%-44s %4d min %02d s  %s\n' "$name" $((seconds / 60)) $((seconds % 60)) "$outcome"
    done
    printf '%-44s %4d min %02d s  on %d cores\n' total $((total / 60)) $((total % 60)) "$(nproc)"
}
trap stage_table EXIT

suite() {
    local dir=$1
    shift
    build "$dir" -DBUILD_TESTING=ON -DSALTINO_DESKTOP_TESTS=ON -DSALTINO_BUILD_BENCHMARK=OFF "$@"
    (cd "$dir" && ctest --output-on-failure --no-tests=error --parallel "$(nproc)")
}

case "${1:-}" in
run)
    install_missing "${build_packages[@]}" "${run_packages[@]}"
    build "$build_dir" -DBUILD_TESTING=OFF -USALTINO_SOFT_EXTENDED -DSALTINO_SANITIZE=OFF
    exec "$build_dir/ui/saltino"
    ;;
test)
    stage "the packages the tests need" install_missing "${build_packages[@]}" "${run_packages[@]}" "${test_packages[@]}"
    # The x87 build, as the program ships, and the reference that the
    # software type is compared with bit for bit, here, on the other
    # processor families and on an x86-64 without the fused multiply-add.
    stage "suite: x87, as the program ships" \
        suite "$build_dir" -DSALTINO_SOFT_EXTENDED=OFF -DSALTINO_SANITIZE=OFF -DSALTINO_FINGERPRINT_TESTS=ON
    stage "Debian package, here and on Debian 13" package trixie
    # The Windows program from the same source, built and tested under Wine.
    stage "Qt and libjpeg-turbo for Windows" as_root "$here/windows/toolchain.sh"
    stage "Windows program, tested under Wine" windows_program --test
    # The whole suite once more with the software extended arithmetic, which
    # must draw the same figure bit for bit.
    stage "suite: software type" \
        suite "$build_dir-soft" -DSALTINO_SOFT_EXTENDED=ON -DSALTINO_SANITIZE=OFF -DSALTINO_FINGERPRINT_TESTS=OFF
    # The whole suite once more as the program ships, under AddressSanitizer
    # and UndefinedBehaviorSanitizer; any report fails it.
    ASAN_OPTIONS=detect_leaks=1 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    LSAN_OPTIONS=suppressions=$here/tests/lsan.supp:print_suppressions=0 \
        stage "suite: x87 under the sanitizers" \
        suite "$build_dir-sanitizers" -USALTINO_SOFT_EXTENDED -DSALTINO_SANITIZE=ON -DSALTINO_FINGERPRINT_TESTS=OFF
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
