#!/usr/bin/env bash
# Builds a static Qt 6 for 64-bit Windows (MinGW-w64) from Debian's own
# qt6-base source package, once, into a cache folder outside the source and
# build trees, and prints that folder (the install prefix) on standard
# output; its steps and the build's time go to standard error.
#
# Debian ships no Qt for MinGW, but its qt6-base source cross-builds with
# Debian's g++-mingw-w64-x86-64-posix and the host tools of
# qt6-base-dev-tools. The source version must equal those host tools'
# version, so the version is read from the installed qt6-base-dev-tools.
#
# Only what the program and its tests need: Core, Gui, Widgets, Test, the
# "windows" platform plugin and the Windows styles.
# One folder per Qt version and compiler; a stamp in it, written last,
# records the options it was built with, so an interrupted or differently
# configured build is built again and a complete one is reused.
#
#   bash scripts/qt-windows.sh            build if needed, print the prefix
#   XLS_QT_WINDOWS_CACHE=DIR              cache folder (default below)
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
need_packages cmake ninja-build perl dpkg-dev g++-mingw-w64-x86-64-posix \
  qt6-base-dev qt6-base-dev-tools

ROOT=$PWD
CACHE=$XLS_CACHE
QT_DEB_VERSION=$(dpkg-query -W -f='${Version}' qt6-base-dev-tools)
QT_VERSION=${QT_DEB_VERSION%%+*}
COMPILER=mingw-gcc$(x86_64-w64-mingw32-g++-posix -dumpversion)
PREFIX=$CACHE/qt-$QT_VERSION-$COMPILER
SOURCES=$CACHE/src/qt6-base-$QT_DEB_VERSION
BUILD=$CACHE/build/qt-$QT_VERSION-$COMPILER
JOBS=${XLS_QT_JOBS:-2}

# Debian's +dfsg tarball keeps these bundled libraries (Debian has no
# MinGW builds of most of them) and removes wintab, hence no tablet events
# and no direct2d; without direct2d the windows plugin needs directwrite3
# off too. Debian's cross-build patch turns androiddeployqt on.
# FEATURE_opengl=OFF alone leaves dynamic OpenGL on; INPUT_opengl=no
# removes it.
OPTIONS=(
  -DBUILD_SHARED_LIBS=OFF
  -DCMAKE_BUILD_TYPE=Release
  -DQT_HOST_PATH=/usr
  -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF
  -DFEATURE_gui=ON -DFEATURE_widgets=ON -DFEATURE_testlib=ON
  -DFEATURE_concurrent=OFF -DFEATURE_dbus=OFF -DFEATURE_network=OFF
  -DFEATURE_printsupport=OFF -DFEATURE_sql=OFF -DFEATURE_xml=OFF
  -DINPUT_opengl=no -DFEATURE_opengl=OFF -DFEATURE_vulkan=OFF
  -DFEATURE_direct2d=OFF -DFEATURE_directwrite3=OFF
  -DFEATURE_tabletevent=OFF -DFEATURE_androiddeployqt=OFF
  -DFEATURE_zstd=OFF -DFEATURE_icu=OFF
  -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF
  -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF
  -DFEATURE_system_freetype=OFF -DFEATURE_system_harfbuzz=OFF
  -DFEATURE_system_doubleconversion=OFF
  -DFEATURE_system_textmarkdownreader=OFF
  # Neither the program nor its tests use these; each is a switch of
  # Qt's own configuration, so the rest of Qt builds as it would anyway.
  # The window icon is a PNG (built into QtGui), hence no image format
  # plugins. Kept: what the non-native save dialog, the message box, the
  # Windows and Fusion styles (the Vista style includes the table view and
  # the input dialog unguarded), accessibility and QtTest need.
  -DFEATURE_graphicsview=OFF -DFEATURE_graphicseffect=OFF
  -DFEATURE_mdiarea=OFF -DFEATURE_dockwidget=OFF
  -DFEATURE_calendarwidget=OFF -DFEATURE_datetimeedit=OFF
  -DFEATURE_colordialog=OFF -DFEATURE_fontdialog=OFF
  -DFEATURE_fontcombobox=OFF -DFEATURE_wizard=OFF
  -DFEATURE_errormessage=OFF
  -DFEATURE_progressdialog=OFF -DFEATURE_splashscreen=OFF
  -DFEATURE_lcdnumber=OFF -DFEATURE_dial=OFF -DFEATURE_toolbox=OFF
  -DFEATURE_keysequenceedit=OFF -DFEATURE_columnview=OFF
  -DFEATURE_datawidgetmapper=OFF -DFEATURE_textbrowser=OFF
  -DFEATURE_syntaxhighlighter=OFF -DFEATURE_style_stylesheet=OFF
  -DFEATURE_undocommand=OFF -DFEATURE_undostack=OFF
  -DFEATURE_undogroup=OFF -DFEATURE_undoview=OFF
  -DFEATURE_pdf=OFF -DFEATURE_textodfwriter=OFF
  -DFEATURE_textmarkdownreader=OFF -DFEATURE_textmarkdownwriter=OFF
  -DFEATURE_movie=OFF -DFEATURE_gif=OFF -DFEATURE_ico=OFF -DFEATURE_jpeg=OFF
  -DFEATURE_imageformat_ppm=OFF -DFEATURE_imageformat_xbm=OFF
  -DFEATURE_sessionmanager=OFF -DFEATURE_systemtrayicon=OFF
  -DFEATURE_sharedmemory=OFF -DFEATURE_systemsemaphore=OFF
  -DFEATURE_itemmodeltester=OFF
  # The windows plugin draws text with GDI and DirectWrite, and the tests
  # run on it; without FreeType the offscreen plugin, which needs it, goes
  # too. File types are told by their suffix, so no MIME database.
  -DFEATURE_freetype=OFF -DFEATURE_mimetype=OFF
  # -Os: a smaller program, and quicker to compile than -O2.
  -DFEATURE_optimize_size=ON
)
STAMP_TEXT="qt6-base $QT_DEB_VERSION; $(x86_64-w64-mingw32-g++-posix --version | head -1)
$(sha256sum cmake/mingw-w64.cmake | cut -d' ' -f1) ${OPTIONS[*]}"
STAMP=$PREFIX/xls-demo-qt.stamp

if [ -f "$STAMP" ] && [ "$(cat "$STAMP")" = "$STAMP_TEXT" ]; then
  echo "$PREFIX"
  exit 0
fi

# The source package of the same version as the installed host tools.
fetch_sources() {
  [ -f "$SOURCES/CMakeLists.txt" ] && return 0
  enable_deb_src qt6-base "$QT_DEB_VERSION"
  local download=$CACHE/src/download
  rm -rf "$download"
  mkdir -p "$download"
  (cd "$download" && apt-get source -qq "qt6-base=$QT_DEB_VERSION")
  rm -rf "$SOURCES"
  mv "$download"/qt6-base-"$QT_VERSION"*/ "$SOURCES"
  rm -rf "$download"
}

echo "--- Qt $QT_VERSION for Windows ($COMPILER): sources" >&2
fetch_sources
echo "--- Qt $QT_VERSION for Windows: configure (into $PREFIX)" >&2
rm -rf "$PREFIX"
# A build cut short is resumed, but configured afresh: a cached option
# would outlive its removal from OPTIONS.
mkdir -p "$BUILD"
rm -f "$BUILD/CMakeCache.txt"
cmake -S "$SOURCES" -B "$BUILD" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64.cmake" \
  -DCMAKE_INSTALL_PREFIX="$PREFIX" "${OPTIONS[@]}" >"$BUILD.configure.log" 2>&1 \
  || { tail -40 "$BUILD.configure.log" >&2; exit 1; }
echo "--- Qt $QT_VERSION for Windows: build (-j$JOBS; 23 minutes on 2 idle cores)" >&2
cmake --build "$BUILD" -j"$JOBS" >"$BUILD.build.log" 2>&1 \
  || { tail -40 "$BUILD.build.log" >&2; exit 1; }
cmake --install "$BUILD" >/dev/null
printf '%s\n' "$STAMP_TEXT" >"$STAMP"
# The build tree (about 2 GB) is only needed to build again.
rm -rf "$BUILD" "$BUILD.configure.log" "$BUILD.build.log"
echo "--- Qt $QT_VERSION for Windows built in $((SECONDS / 60)) min $((SECONDS % 60)) s" >&2
echo "$PREFIX"
