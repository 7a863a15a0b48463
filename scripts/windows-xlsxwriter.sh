#!/usr/bin/env bash
# Builds libxlsxwriter (the .xlsx rendition) and libzip (reading it back,
# as on Linux, so that one reading code serves both systems) for 64-bit
# Windows (MinGW-w64) as static libraries, from Debian's source packages of
# the versions the Linux build uses, once, into the cache folder beside Qt
# for Windows, and prints that folder (the install prefix) on
# standard output; its steps go to standard error.
#
# zlib is Debian's libz-mingw-w64-dev, named by its static library libz.a:
# the libraries' pkg-config files, and CMake's FindZLIB, name the import
# library libz.dll.a, and a program linked with it needs zlib1.dll beside
# it. So the prefix keeps neither pkg-config files nor libzip's own CMake
# package; its one way in is the CMake package WindowsXlsx:
#
#   -DWindowsXlsx_DIR=PREFIX/lib/cmake/WindowsXlsx
#   find_package(WindowsXlsx CONFIG REQUIRED)
#   target_link_libraries(T PRIVATE WindowsXlsx::xlsxwriter WindowsXlsx::zip)
#
# One folder per pair of versions and compiler; a stamp in it, written last,
# records the options they were built with, so an interrupted or differently
# configured build is built again and a complete one is reused.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
# The -dev packages: their installed versions are the ones built here.
need_packages cmake make dpkg-dev g++-mingw-w64-x86-64-posix libz-mingw-w64-dev \
  libxlsxwriter-dev libzip-dev >&2

ROOT=$PWD
CACHE=$XLS_CACHE
source_version() { dpkg-query -W -f='${source:Version}' "$1"; }
XLSX_DEB_VERSION=$(source_version libxlsxwriter-dev)
ZIP_DEB_VERSION=$(source_version libzip-dev)
ZLIB=/usr/x86_64-w64-mingw32/lib/libz.a
COMPILER=mingw-gcc$(x86_64-w64-mingw32-g++-posix -dumpversion)
PREFIX=$CACHE/xlsxwriter-${XLSX_DEB_VERSION%-*}-libzip-${ZIP_DEB_VERSION%-*}-$COMPILER
PACKAGE=$PREFIX/lib/cmake/WindowsXlsx

COMMON=(-DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64.cmake" -DCMAKE_BUILD_TYPE=Release
  -DBUILD_SHARED_LIBS=OFF -DZLIB_LIBRARY="$ZLIB"
  -DZLIB_INCLUDE_DIR=/usr/x86_64-w64-mingw32/include)
# libxlsxwriter's own minizip (its zip writer) and tmpfileplus (temporary
# files in the user's temporary folder, not the drive's root as tmpfile()).
XLSX_OPTIONS=(-DUSE_SYSTEM_MINIZIP=OFF -DUSE_STANDARD_TMPFILE=OFF -DBUILD_TESTS=OFF
  -DBUILD_EXAMPLES=OFF)
# Deflate only: no other compression, no encryption, no tools.
ZIP_OPTIONS=(-DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_COMMONCRYPTO=OFF
  -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF -DENABLE_OPENSSL=OFF -DENABLE_WINDOWS_CRYPTO=OFF
  -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF)
# The CMake package, written with the libraries.
CONFIG_TEXT=$(cat <<EOF
# Static libxlsxwriter $XLSX_DEB_VERSION and libzip $ZIP_DEB_VERSION for MinGW-w64,
# built by scripts/windows-xlsxwriter.sh, with Debian's static zlib.
if(TARGET WindowsXlsx::xlsxwriter)
  return()
endif()
get_filename_component(_windows_xlsx_prefix "\${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)

add_library(WindowsXlsx::zlib STATIC IMPORTED)
set_target_properties(WindowsXlsx::zlib PROPERTIES IMPORTED_LOCATION "$ZLIB")

add_library(WindowsXlsx::xlsxwriter STATIC IMPORTED)
set_target_properties(WindowsXlsx::xlsxwriter PROPERTIES
  IMPORTED_LOCATION "\${_windows_xlsx_prefix}/lib/libxlsxwriter.a"
  INTERFACE_INCLUDE_DIRECTORIES "\${_windows_xlsx_prefix}/include"
  INTERFACE_LINK_LIBRARIES WindowsXlsx::zlib)

# advapi32: libzip's random numbers (temporary names when writing).
add_library(WindowsXlsx::zip STATIC IMPORTED)
set_target_properties(WindowsXlsx::zip PROPERTIES
  IMPORTED_LOCATION "\${_windows_xlsx_prefix}/lib/libzip.a"
  INTERFACE_INCLUDE_DIRECTORIES "\${_windows_xlsx_prefix}/include"
  INTERFACE_LINK_LIBRARIES "WindowsXlsx::zlib;advapi32")
unset(_windows_xlsx_prefix)
EOF
)
STAMP_TEXT="libxlsxwriter $XLSX_DEB_VERSION; libzip $ZIP_DEB_VERSION; \
zlib $(dpkg-query -W -f='${Version}' libz-mingw-w64-dev)
$(x86_64-w64-mingw32-g++-posix --version | head -1)
$(sha256sum cmake/mingw-w64.cmake | cut -d' ' -f1) $(sha256sum <<<"$CONFIG_TEXT" | cut -d' ' -f1)
${COMMON[*]} ${XLSX_OPTIONS[*]} ${ZIP_OPTIONS[*]}"
STAMP=$PREFIX/xls-demo-xlsx.stamp

if [ -f "$STAMP" ] && [ "$(cat "$STAMP")" = "$STAMP_TEXT" ]; then
  echo "$PREFIX"
  exit 0
fi

# Adds Debian's source packages of the system's suite to apt when it has
# none, with the same entry as scripts/qt-windows.sh.
enable_sources() {
  apt-cache showsrc libxlsxwriter 2>/dev/null | grep -q '^Version:' && return 0
  local codename sudo=""
  codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  echo "Adding Debian's source packages for $codename to apt" >&2
  printf '%s\n' "Types: deb-src" "URIs: http://deb.debian.org/debian" \
    "Suites: $codename" "Components: main" \
    "Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg" \
    | $sudo tee /etc/apt/sources.list.d/xls-demo-deb-src.sources >/dev/null
  $sudo apt-get -o DPkg::Lock::Timeout=600 update -qq
}

# fetch_sources PACKAGE DEB_VERSION: unpacks that source package into
# $CACHE/src/PACKAGE-DEB_VERSION (kept, as Qt's) and prints the folder.
fetch_sources() {
  local sources=$CACHE/src/$1-$2
  if [ ! -f "$sources/CMakeLists.txt" ]; then
    enable_sources
    local download=$CACHE/src/download-$1
    rm -rf "$download"
    mkdir -p "$download"
    (cd "$download" && apt-get source -qq "$1=$2" >/dev/null)
    rm -rf "$sources"
    mv "$download"/"$1"-*/ "$sources"
    rm -rf "$download"
  fi
  echo "$sources"
}

# build NAME SOURCES OPTIONS...: configures, builds and installs into
# $PREFIX in a build folder of its own, removed afterwards.
build() {
  local name=$1 sources=$2 build=$CACHE/build/$1-$COMPILER
  shift 2
  echo "--- $name for Windows ($COMPILER): build" >&2
  rm -rf "$build"
  mkdir -p "$build"
  if ! { cmake -S "$sources" -B "$build" -DCMAKE_INSTALL_PREFIX="$PREFIX" "${COMMON[@]}" "$@" \
    && cmake --build "$build" -j"$(nproc)" && cmake --install "$build"; } >"$build.log" 2>&1; then
    tail -40 "$build.log" >&2
    exit 1
  fi
  rm -rf "$build" "$build.log"
}

echo "--- libxlsxwriter $XLSX_DEB_VERSION and libzip $ZIP_DEB_VERSION for Windows: sources" >&2
XLSX_SOURCES=$(fetch_sources libxlsxwriter "$XLSX_DEB_VERSION")
ZIP_SOURCES=$(fetch_sources libzip "$ZIP_DEB_VERSION")
rm -rf "$PREFIX"
build libxlsxwriter "$XLSX_SOURCES" "${XLSX_OPTIONS[@]}"
build libzip "$ZIP_SOURCES" "${ZIP_OPTIONS[@]}"
rm -rf "$PREFIX/lib/pkgconfig" "$PREFIX/lib/cmake/libzip"

mkdir -p "$PACKAGE"
printf '%s\n' "$CONFIG_TEXT" >"$PACKAGE/WindowsXlsxConfig.cmake"
printf '%s\n' "$STAMP_TEXT" >"$STAMP"
echo "--- libxlsxwriter and libzip for Windows built in $SECONDS s" >&2
echo "$PREFIX"
