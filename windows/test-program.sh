#!/usr/bin/env bash
# Runs the Windows build's tests under Wine: the engine's and the window's
# QtTests through ctest, on an X server and in a Wine prefix of their own,
# then the end-to-end tests of the program from the zip and of the
# installer, which make theirs. Screenshots go to OUTPUT_FOLDER.
#   test-program.sh BUILD_FOLDER QT_FOLDER ZIP INSTALLER OUTPUT_FOLDER
set -euo pipefail
shopt -s inherit_errexit

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$1 qt=$2 zip=$3 setup=$4 screenshots=$5

work=$(mktemp -d /var/tmp/saltino-wine.XXXXXX)
export WINEPREFIX=$work/prefix WINEDEBUG=-all XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
server=
stop() {
    wineserver -k 2>/dev/null || true
    [ -z "$server" ] || kill "$server" 2>/dev/null || true
    rm -rf "$work"
}
trap stop EXIT

# Xvfb picks a display number that no server has, the host's and other
# chroots' included, whose sockets it cannot see, and writes it once it listens.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" &
server=$!
# Debian's Wine is 64-bit alone, and wineboot ends with an error where it
# looks for the 32-bit rundll32; the prefix is whole all the same, which is
# what counts.
wineboot -i || true
wineserver -w
if [ ! -s "$WINEPREFIX/system.reg" ] || [ ! -e "$WINEPREFIX/drive_c/windows/system32/kernel32.dll" ]; then
    echo "wineboot made no prefix in $WINEPREFIX" >&2
    exit 1
fi
# One server for every test program, rather than one started for each.
wineserver -p || { echo "wineserver -p: status $?" >&2; exit 1; }
until [ -s "$work/display" ]; do
    kill -0 "$server" 2>/dev/null || { echo "Xvfb ended before it listened" >&2; exit 1; }
    sleep 0.1
done
DISPLAY=:$(cat "$work/display")
export DISPLAY
# The tests' programs load Qt's and the compiler's DLLs from where they are.
runtime=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name=libstdc++-6.dll)")
WINEPATH="$(winepath -w "$qt/bin");$(winepath -w "$runtime");$(winepath -w /usr/x86_64-w64-mingw32/lib)"
export WINEPATH
(cd "$build" && ctest --output-on-failure --no-tests=error --parallel "$(nproc)")
wineserver -k

# The engine's drawing that the window is held against, built for this
# machine; the program as the zip has it.
cmake -S "$here/tests/reference" -B "$work/reference" -G Ninja
cmake --build "$work/reference"
unzip -q "$zip" -d "$work/unzipped"
mkdir -p "$screenshots"
(
    cd "$here/tests/windows"
    unset DISPLAY WINEPREFIX WINEPATH
    SALTINO_WINDOWS_PROGRAM=$(echo "$work"/unzipped/*/Saltino.exe) SALTINO_REFERENCE=$work/reference/drawing_reference \
    SALTINO_E2E_OUTPUT=$screenshots SALTINO_SETUP=$setup SALTINO_ZIP=$zip \
        python3 -m unittest -v test_wine test_installer
)
