#!/usr/bin/env bash
# Makes what a Windows user downloads from a cross-build: the portable zip and
# the installer, both of one staged folder, in the build folder:
#   windows/package.sh BUILD_FOLDER QT_FOLDER LIBJPEG_FOLDER
# BUILD_FOLDER holds saltino.exe; QT_FOLDER and LIBJPEG_FOLDER are the two
# that windows/toolchain.sh prints. Needs zip, makensis (nsis) and python3.
set -euo pipefail
shopt -s inherit_errexit

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=$(realpath "$1")
qt=$(realpath "$2")
jpeg=$(realpath "$3")
# shellcheck source=windows/toolchain-settings.sh
source "$here/toolchain-settings.sh"

cached() {
    sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"
}
version=$(cached CMAKE_PROJECT_VERSION)
publisher=$(cached SALTINO_AUTHOR_NAME)
strip=$(cached CMAKE_STRIP)
name=saltino-$version-windows-x86_64
stage=$build/package/$name
rm -rf "$build/package"
mkdir -p "$stage/platforms" "$stage/styles" "$stage/licenses"

# Qt finds its plugins' folders beside the program by itself, with no
# qt.conf. The debug information stays in the build folder.
cp "$build/saltino.exe" "$stage/Saltino.exe"
cp "$qt"/bin/Qt6{Core,Gui,Widgets}.dll "$stage/"
cp "$qt/plugins/platforms/qwindows.dll" "$stage/platforms/"
cp "$qt/plugins/styles/qmodernwindowsstyle.dll" "$stage/styles/"
# The runtime of the compiler that mingw-w64-x86_64.cmake names.
runtime=()
for dll in libgcc_s_seh-1.dll libstdc++-6.dll libwinpthread-1.dll; do
    runtime+=("$(realpath "$(x86_64-w64-mingw32-g++-posix -print-file-name="$dll")")")
done
cp "${runtime[@]}" "$stage/"
find "$stage" -name '*.dll' -o -name '*.exe' | xargs "$strip" --strip-unneeded

# Each licence as Debian ships it with the package that the files come from.
licenses=$stage/licenses
mkdir "$licenses"/{Saltino,"$qt_source","$jpeg_source"}
cp "$here/../LICENSE" "$licenses/Saltino/"
cp -r "$qt"/licenses/* "$licenses/$qt_source/"
cp "$jpeg/licenses/copyright" "$licenses/$jpeg_source/"
runtime_notes=()
for package in $(dpkg -S "${runtime[@]}" | cut -d: -f1 | sort -u); do
    mkdir "$licenses/$package"
    cp "/usr/share/doc/$package/copyright" "$licenses/$package/"
    runtime_notes+=("$(dpkg-query -W -f='${Package} ${Version}, from the source package ${source:Package} ${source:Version}' "$package")")
done
# GCC's copyright file leaves the GPL's text to Debian's common licences.
cp /usr/share/common-licenses/GPL-3 "$licenses/gcc-mingw-w64-x86-64-posix-runtime/"

{
    cat "$here/../LICENSE"
    cat <<EOF

Saltino for Windows carries the following libraries, built from Debian's
source packages. Their licences are in the folders of the same name here.

Qt 6 (Qt6Core.dll, Qt6Gui.dll, Qt6Widgets.dll, platforms\\qwindows.dll,
styles\\qmodernwindowsstyle.dll), under the GNU LGPL version 3
($qt_source\\LICENSES\\LGPL-3.0-only.txt); the code of others that it holds
is listed in $qt_source\\copyright. Built, unmodified, from Debian's source
package $qt_source $qt_source_version (apt-get source $qt_source=$qt_source_version
on Debian 13, or from Debian's archive of past versions) with the options in windows/toolchain-settings.sh of Saltino's source.
You may replace these DLLs with your own build of that source.

libjpeg-turbo, linked into Saltino.exe: see $jpeg_source\\copyright. From
Debian's source package $jpeg_source $jpeg_source_version.

The MinGW-w64 and GCC runtime (libgcc_s_seh-1.dll, libstdc++-6.dll,
libwinpthread-1.dll, and start-up code in every file), from the Debian
packages
EOF
    printf '  %s\n' "${runtime_notes[@]}"
    cat <<EOF
The GCC runtime is under the GNU GPL version 3 with the GCC Runtime Library
Exception (gcc-mingw-w64-x86-64-posix-runtime\\copyright and GPL-3).
EOF
} | sed 's/$/\r/' >"$licenses/README.txt"

zip=$build/$name.zip
rm -f "$zip"
(cd "$build/package" && find "$name" -type f | LC_ALL=C sort | zip -q -X "$zip" -@)
python3 "$here/check-imports.py" "$zip"

# The installer's file lists, both made of the staged folder: the
# uninstaller removes what was installed and nothing else.
install_list=$build/package/install.nsh
uninstall_list=$build/package/uninstall.nsh
(
    cd "$stage"
    find . -mindepth 1 -type d | LC_ALL=C sort | while read -r folder; do
        folder=${folder#./}
        echo "CreateDirectory \"\$INSTDIR\\${folder//\//\\}\""
    done
    find . -type f | LC_ALL=C sort | while read -r file; do
        file=${file#./}
        echo "File \"/oname=${file//\//\\}\" \"$stage/$file\""
    done
) >"$install_list"
(
    cd "$stage"
    find . -type f | LC_ALL=C sort | while read -r file; do
        file=${file#./}
        echo "Delete \"\$INSTDIR\\${file//\//\\}\""
    done
    find . -mindepth 1 -type d | LC_ALL=C sort -r | while read -r folder; do
        folder=${folder#./}
        echo "RMDir \"\$INSTDIR\\${folder//\//\\}\""
    done
) >"$uninstall_list"

makensis -V2 -INPUTCHARSET UTF8 \
    "-DVERSION=$version" "-DPUBLISHER=$publisher" \
    "-DSTAGE=$stage" "-DICON=$build/ui/saltino.ico" \
    "-DINSTALL_LIST=$install_list" "-DUNINSTALL_LIST=$uninstall_list" \
    "-DOUTFILE=$build/saltino-$version-setup.exe" \
    "$here/installer.nsi"
