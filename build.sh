#!/usr/bin/env bash
# Sets Saltino up on Debian 12 and runs it or its tests:
#   ./build.sh run    installs what is missing, builds, starts the program
#   ./build.sh test   installs what is missing, builds, runs the whole test suite
#   ./build.sh bench  installs what is missing, builds, runs the benchmark
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build_dir=${SALTINO_BUILD_DIR:-$here/build}

build_packages=(cmake g++ make pkg-config qt6-base-dev qt6-base-dev-tools libgl-dev libjpeg62-turbo-dev libxcb1-dev)
run_packages=(qt6-qpa-plugins fonts-liberation2)
test_packages=(xvfb xdotool imagemagick xclip python3 python3-xlib python3-pil
               dpkg-dev file desktop-file-utils appstream at-spi2-core dbus python3-pyatspi openbox
               weston wl-clipboard qt6-wayland man-db
               g++-aarch64-linux-gnu g++-riscv64-linux-gnu g++-powerpc64le-linux-gnu g++-s390x-linux-gnu qemu-user)
bench_packages=(xvfb libx11-dev libxtst-dev)
package_packages=(dpkg-dev debhelper lintian autopkgtest)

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

# The Debian package, built from a copy of the committed tree as Debian builds
# it, checked by lintian, and its autopkgtest run against the installed package.
package() {
    install_missing "${package_packages[@]}"
    as_root env DEBIAN_FRONTEND=noninteractive apt-get build-dep -y -qq "$here"
    local work
    work=$(mktemp -d)
    mkdir "$work/saltino"
    git -C "$here" ls-files -z | (cd "$here" && xargs -0 cp --parents -t "$work/saltino")
    (cd "$work/saltino" && dpkg-buildpackage -us -uc -b)
    lintian -I --fail-on error,warning,info "$work"/saltino_*.changes
    local deb
    deb=$(echo "$work"/saltino_*_"$(dpkg --print-architecture)".deb)
    (cd "$here/tests/package" && SALTINO_DEB=$deb /usr/bin/python3 -m unittest -v test_package)
    as_root autopkgtest --no-built-binaries "$deb" "$work/saltino" -- null
    rm -rf "$work"
}

# build DIRECTORY [CMAKE OPTION...]
build() {
    local dir=$1
    shift
    cmake -S "$here" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
    cmake --build "$dir" --parallel "$(nproc)"
}

case "${1:-}" in
run)
    install_missing "${build_packages[@]}" "${run_packages[@]}"
    build "$build_dir" -DBUILD_TESTING=OFF
    exec "$build_dir/ui/saltino"
    ;;
test)
    install_missing "${build_packages[@]}" "${run_packages[@]}" "${test_packages[@]}"
    build "$build_dir" -DBUILD_TESTING=ON
    (cd "$build_dir" && ctest --output-on-failure --parallel "$(nproc)")
    package
    # The whole suite once more with the software extended arithmetic, which
    # must draw the same figure bit for bit.
    build "$build_dir-soft" -DBUILD_TESTING=ON -DSALTINO_SOFT_EXTENDED=ON
    (cd "$build_dir-soft" && ctest --output-on-failure --parallel "$(nproc)")
    # The whole suite once more under AddressSanitizer and UndefinedBehaviorSanitizer;
    # any report fails it.
    build "$build_dir-sanitizers" -DBUILD_TESTING=ON -DSALTINO_SANITIZE=ON
    cd "$build_dir-sanitizers"
    ASAN_OPTIONS=detect_leaks=1 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    LSAN_OPTIONS=suppressions=$here/tests/lsan.supp:print_suppressions=0 \
        ctest --output-on-failure --parallel "$(nproc)"
    ;;
bench)
    install_missing "${build_packages[@]}" "${run_packages[@]}" "${bench_packages[@]}"
    build "$build_dir" -DBUILD_TESTING=OFF -DSALTINO_BUILD_BENCHMARK=ON
    "$here/bench/run.sh" "$build_dir/bench/saltino_bench"
    ;;
*)
    echo "usage: $0 run|test|bench" >&2
    exit 2
    ;;
esac
