#!/usr/bin/env bash
# Sets Saltino up on Debian 12 and runs it or its tests:
#   ./build.sh run    installs what is missing, builds, starts the program
#   ./build.sh test   installs what is missing, builds, runs the whole test suite
#   ./build.sh bench  installs what is missing, builds, runs the benchmark
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build_dir=${SALTINO_BUILD_DIR:-$here/build}

build_packages=(cmake g++ make pkg-config qt6-base-dev qt6-base-dev-tools libgl-dev libjpeg62-turbo-dev)
run_packages=(qt6-qpa-plugins fonts-liberation2)
test_packages=(xvfb xdotool imagemagick xclip python3 python3-xlib python3-pil)
bench_packages=(xvfb libx11-dev libxtst-dev)

install_missing() {
    local missing=()
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    echo "Installing: ${missing[*]}"
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

build() {
    cmake -S "$here" -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
    cmake --build "$build_dir" --parallel "$(nproc)"
}

case "${1:-}" in
run)
    install_missing "${build_packages[@]}" "${run_packages[@]}"
    build -DBUILD_TESTING=OFF
    exec "$build_dir/ui/saltino"
    ;;
test)
    install_missing "${build_packages[@]}" "${run_packages[@]}" "${test_packages[@]}"
    build -DBUILD_TESTING=ON
    cd "$build_dir"
    ctest --output-on-failure --parallel "$(nproc)"
    ;;
bench)
    install_missing "${build_packages[@]}" "${run_packages[@]}" "${bench_packages[@]}"
    build -DBUILD_TESTING=OFF -DSALTINO_BUILD_BENCHMARK=ON
    "$here/bench/run.sh" "$build_dir/bench/saltino_bench"
    ;;
*)
    echo "usage: $0 run|test|bench" >&2
    exit 2
    ;;
esac
