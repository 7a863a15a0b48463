#!/usr/bin/env bash
# Builds GoogleTest for 64-bit Windows (MinGW-w64) from Debian's sources in
# /usr/src/googletest, once, into the cache folder beside Qt for Windows,
# and prints its CMake package folder (for -DGTest_DIR) as its last line.
# One folder per GoogleTest version and compiler; a stamp written last
# marks a complete build.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
need_packages cmake make g++-mingw-w64-x86-64-posix googletest

VERSION=$(dpkg-query -W -f='${Version}' googletest)
COMPILER=mingw-gcc$(x86_64-w64-mingw32-g++-posix -dumpversion)
PREFIX=$XLS_CACHE/googletest-$VERSION-$COMPILER
if [ ! -f "$PREFIX/stamp" ]; then
  echo "--- GoogleTest for Windows into $PREFIX" >&2
  BUILD=$(mktemp -d)
  trap 'rm -rf "$BUILD"' EXIT
  rm -rf "$PREFIX"
  cmake -S /usr/src/googletest -B "$BUILD" -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$PREFIX" >/dev/null
  cmake --build "$BUILD" -j"$(nproc)" >/dev/null
  cmake --install "$BUILD" >/dev/null
  echo "googletest $VERSION; $(x86_64-w64-mingw32-g++-posix --version | head -1)" > "$PREFIX/stamp"
fi
echo "$PREFIX/lib/cmake/GTest"
