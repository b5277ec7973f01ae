#!/usr/bin/env bash
# Runs the Windows build's tests under Wine: the engine's and the window's
# QtTests through ctest, on an X server and in a Wine prefix of their own,
# then the end-to-end tests of the program from the zip and of the
# installer, which make theirs. The prefix reports Windows 10, and then
# Windows 11, where Qt draws with another style: there what the style decides
# runs again, the window's QtTests and the end-to-end test of the window's
# looks and drawing, and not the engine's tests, the installer's and the
# other end-to-end tests, which no style changes.
# Screenshots go to OUTPUT_FOLDER/win10 and OUTPUT_FOLDER/win11.
#   test-program.sh BUILD_FOLDER QT_FOLDER ZIP INSTALLER OUTPUT_FOLDER
set -euo pipefail
shopt -s inherit_errexit

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$1 qt=$2 zip=$3 setup=$4 screenshots=$5

work=$(mktemp -d /var/tmp/saltino-wine.XXXXXX)
export WINEDEBUG=-all XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
servers=()
stop() {
    [ -z "${WINEPREFIX:-}" ] || wineserver -k 2>/dev/null || true
    for server in "${servers[@]}"; do kill "$server" 2>/dev/null || true; done
    rm -rf "$work"
}
trap stop EXIT

# x_server VARIABLE SIZE: a new Xvfb with a screen of SIZE, its display in
# VARIABLE. Xvfb picks a display number that no server has, the host's and
# other chroots' included, whose sockets it cannot see, and writes it once it
# listens.
x_server() {
    local variable=$1 size=$2 file server
    file=$(mktemp "$work/display.XXXXXX")
    Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$file" &
    server=$!
    servers+=("$server")
    until [ -s "$file" ]; do
        kill -0 "$server" 2>/dev/null || { echo "Xvfb ended before it listened" >&2; exit 1; }
        sleep 0.1
    done
    printf -v "$variable" ':%s' "$(cat "$file")"
}
x_server display 1280x1024
# At 192 dots per inch the window takes twice its 708 x 571 in device
# pixels, which a screen of 1280 x 1024 would cut down to fit.
x_server large_display 2880x2160
# The tests' programs load Qt's and the compiler's DLLs from where they are.
runtime=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name=libstdc++-6.dll)")

# wine_run COMMAND ARGUMENTS... in the prefix, on the display: one server for
# every test program, rather than one started for each; Wine's own services
# start with the first program, winepath, and not with a test, whose output
# ctest would wait for as long as they run.
wine_run() {
    local path status=0
    wineserver -p || { echo "wineserver -p: status $?" >&2; exit 1; }
    path="$(winepath -w "$qt/bin");$(winepath -w "$runtime");$(winepath -w /usr/x86_64-w64-mingw32/lib)"
    WINEPATH=$path "$@" || status=$?
    wineserver -k
    return "$status"
}

# ctest ARGUMENTS... in the prefix, on the display.
wine_ctest() {
    (cd "$build" && wine_run ctest --output-on-failure --no-tests=error "$@")
}

# scale_is RATIO: Qt in the prefix draws at RATIO device pixels to one of its
# own, which a window of 200 x 100 shows in its client area's size.
scale_is() {
    local ratio=$1 expected found
    expected="$ratio $((200 * ratio)) $((100 * ratio))"
    found=$(wine_run wine "$build/ScreenScale.exe") ||
        { echo "ScreenScale.exe ended with status $?" >&2; exit 1; }
    # Windows' C runtime ends its lines with CR LF.
    found=${found//$'\r'/}
    if [ "$found" != "$expected" ]; then
        echo "In the prefix set to $version, Qt's device pixel ratio and the client area of a window of 200 x 100 are" \
             "\"$found\", not \"$expected\"; the prefix's LogPixels:" \
             "$(wine reg query 'HKCU\Control Panel\Desktop' /v LogPixels 2>&1)" >&2
        exit 1
    fi
}

# The builds that the prefix then reports; at 22000, Windows 11's first, Qt
# takes its Windows 11 style.
declare -A builds=([win10]=19043 [win11]=22000)
for version in win10 win11; do
    export WINEPREFIX=$work/$version
    # Debian's Wine is 64-bit alone, and wineboot ends with an error where it
    # looks for the 32-bit rundll32; the prefix is whole all the same, which is
    # what counts.
    wineboot -i || true
    wineserver -w
    if [ ! -s "$WINEPREFIX/system.reg" ] || [ ! -e "$WINEPREFIX/drive_c/windows/system32/kernel32.dll" ]; then
        echo "wineboot made no prefix in $WINEPREFIX" >&2
        exit 1
    fi
    wine winecfg /v "$version"
    reported=$(wine reg query 'HKLM\Software\Microsoft\Windows NT\CurrentVersion' /v CurrentBuild)
    if ! grep -q "REG_SZ *${builds[$version]}" <<<"$reported"; then
        echo "The prefix set to $version reports another build than ${builds[$version]}: $reported" >&2
        exit 1
    fi
    # What ran without a display ends with its server: a desktop that Wine
    # started for it would have no display, and every window after it fail.
    wineserver -w
    export DISPLAY=$display
    if [ "$version" = win10 ]; then left_out=(); else left_out=(--label-exclude engine); fi
    scale_is 1
    wine_ctest --parallel "$(nproc)" "${left_out[@]}"
    # The captions once more on a screen of 192 dots per inch, where Qt
    # scales the layout by 2: Wine passes no QT_SCALE_FACTOR on. Wine reads
    # the setting as its server starts again.
    wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 192 /f
    wineserver -w
    export DISPLAY=$large_display
    scale_is 2
    wine_ctest -R '^tst_captions$'
    unset DISPLAY
done
unset WINEPREFIX

# The engine's drawing that the window is held against, built for this
# machine; the program as the zip has it.
cmake -S "$here/tests/reference" -B "$work/reference" -G Ninja
cmake --build "$work/reference"
unzip -q "$zip" -d "$work/unzipped"
declare -A end_to_end=([win10]="test_wine test_installer" [win11]="test_wine.WindowTest")
for version in win10 win11; do
    mkdir -p "$screenshots/$version"
    (
        cd "$here/tests/windows"
        # shellcheck disable=SC2086
        SALTINO_WINDOWS_VERSION=$version SALTINO_WINDOWS_PROGRAM=$(echo "$work"/unzipped/*/Saltino.exe) \
        SALTINO_REFERENCE=$work/reference/drawing_reference SALTINO_E2E_OUTPUT=$screenshots/$version \
        SALTINO_SETUP=$setup SALTINO_ZIP=$zip \
            python3 -m unittest -v ${end_to_end[$version]}
    )
done
