# shellcheck shell=bash disable=SC2034
# The Windows toolchain's sources and build options, read by toolchain.sh on
# the build machine and by build-toolchain.sh in the chroot, so that both
# name the same cache folder. The versions are trixie's: bump them when the
# archive moves on (apt-get source then fails to find the old one).
qt_source=qt6-base
qt_source_version=6.8.2+dfsg-9+deb13u2
jpeg_source=libjpeg-turbo
jpeg_source_version=1:2.1.5-4

# Qt as the program uses it: shared Core, Gui and Widgets (the Windows zip
# ships Qt's DLLs under the LGPL), the qwindows platform plugin, the
# windowsvista and windows11 styles (Fusion is built into Widgets), and Test
# for the tests under Wine. The rest is off, to build less:
# - Debian's source lacks src/3rdparty/wintab, which tablet events need.
# - The program reads its JPEG with libjpeg itself: Qt's jpeg plugin is off.
# - OpenGL is off as configure's -no-opengl turns it off, dynamic OpenGL
#   with it, which FEATURE_opengl alone leaves on to break qwindows.
# - FreeType is off, since Windows draws text with DirectWrite or GDI.
# - This Qt's DirectWrite font code does not build without Direct2D: only
#   Direct2D 1.1, which the direct2d platform plugin needs, is off.
# - HarfBuzz is off: the program's captions and read-outs are in Latin
#   letters, which need no OpenType shaping, and Qt lays them out with the
#   font's own advances.
# - Gui's PDF writer, its Markdown and ODF formats and QMovie, which nothing
#   of the program uses, are off.
# - The widgets and dialogs that nothing of the program uses are off, but
#   those that the Windows styles draw or look for by name (item views,
#   combo boxes, text edits, tab widgets, tool bars and dock widgets, the
#   graphics view, style sheets), which they need in order to build.
# - Qt is built for size (-Os), for smaller DLLs and a shorter build; the
#   program's own orbit code, where the time goes, is built by the
#   program's build, for speed.
# Debian keeps the host Qt's CMake packages in the multiarch folder, where a
# cross build would not look.
qt_options=(
    -G Ninja
    -DCMAKE_BUILD_TYPE=Release
    -DBUILD_SHARED_LIBS=ON
    -DQT_HOST_PATH=/usr
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
    -DQT_UNITY_BUILD=ON
    -DQT_BUILD_EXAMPLES=OFF
    -DQT_BUILD_TESTS=OFF
    -DQT_BUILD_BENCHMARKS=OFF
    -DQT_GENERATE_SBOM=OFF
    -DFEATURE_pkg_config=OFF
    -DFEATURE_testlib=ON
    -DFEATURE_concurrent=OFF
    -DFEATURE_dbus=OFF
    -DFEATURE_network=OFF
    -DINPUT_opengl=no
    -DFEATURE_vulkan=OFF
    -DFEATURE_direct2d1_1=OFF
    -DFEATURE_printsupport=OFF
    -DFEATURE_sql=OFF
    -DFEATURE_xml=OFF
    -DFEATURE_tabletevent=OFF
    -DFEATURE_jpeg=OFF
    -DFEATURE_freetype=OFF
    -DFEATURE_harfbuzz=OFF
    -DFEATURE_pdf=OFF
    -DFEATURE_textodfwriter=OFF
    -DFEATURE_textmarkdownreader=OFF
    -DFEATURE_textmarkdownwriter=OFF
    -DFEATURE_movie=OFF
    -DFEATURE_optimize_size=ON
    -DFEATURE_calendarwidget=OFF
    -DFEATURE_colordialog=OFF
    -DFEATURE_columnview=OFF
    -DFEATURE_datawidgetmapper=OFF
    -DFEATURE_datetimeedit=OFF
    -DFEATURE_dial=OFF
    -DFEATURE_errormessage=OFF
    -DFEATURE_filedialog=OFF
    -DFEATURE_filesystemmodel=OFF
    -DFEATURE_fontcombobox=OFF
    -DFEATURE_fontdialog=OFF
    -DFEATURE_keysequenceedit=OFF
    -DFEATURE_lcdnumber=OFF
    -DFEATURE_listwidget=OFF
    -DFEATURE_mdiarea=OFF
    -DFEATURE_progressdialog=OFF
    -DFEATURE_sessionmanager=OFF
    -DFEATURE_splashscreen=OFF
    -DFEATURE_splitter=OFF
    -DFEATURE_syntaxhighlighter=OFF
    -DFEATURE_tablewidget=OFF
    -DFEATURE_textbrowser=OFF
    -DFEATURE_toolbox=OFF
    -DFEATURE_treewidget=OFF
    -DFEATURE_undoview=OFF
    -DFEATURE_wizard=OFF
)

# Qt builds Gui file by file on Windows, not in batches (a unity build), and
# so takes half as long again: this patch to Debian's source builds it in
# batches but for Windows' own files, as Qt builds it on other platforms.
qt_patch=qt-gui-unity-build.patch

# libjpeg-turbo static, with its SIMD code: one user, the program, links it
# in, and the zip has one DLL less to carry. The libjpeg 6b interface, as
# Debian's libjpeg62-turbo has it; no TurboJPEG.
jpeg_options=(
    -G Ninja
    -DCMAKE_BUILD_TYPE=Release
    -DENABLE_SHARED=OFF
    -DENABLE_STATIC=ON
    -DREQUIRE_SIMD=ON
    -DWITH_TURBOJPEG=OFF
)

# A cache folder's name: the package, its version without the epoch, and a
# hash of the options and of the files that shaped the build (a colon-separated
# list: the toolchain file, the script that builds it, and a patch where one
# is applied). Debian 13's MinGW-w64 compilers, whose point updates keep
# their ABI, are not part of it.
toolchain_key() {
    local name=$1 version=$2 files=$3
    shift 3
    local hash file
    local -a shaping
    IFS=: read -r -a shaping <<<"$files"
    hash=$({ printf '%s\n' "$@"; for file in "${shaping[@]}"; do cat "$file"; done; } | sha256sum | cut -c1-12)
    echo "$name-${version#*:}-$hash"
}

# Sets qt_key and jpeg_key, the cache folders' names, from the windows/ folder
# at WINDOWS_FOLDER: the build machine and the chroot have it at two places.
toolchain_keys() {
    local windows=$1
    local toolchain_file=$windows/mingw-w64-x86_64.cmake
    local recipe=$windows/build-toolchain.sh
    qt_key=$(toolchain_key qt "$qt_source_version" "$toolchain_file:$recipe:$windows/$qt_patch" "${qt_options[@]}")
    jpeg_key=$(toolchain_key libjpeg-turbo "$jpeg_source_version" "$toolchain_file:$recipe" "${jpeg_options[@]}")
}
