#!/usr/bin/env bash
# Windows cross build of the parts without Qt (writer, platform core,
# automation layer with its COM implementation, the hand-off) with Debian's
# MinGW-w64, and their tests under wine64 in a fresh prefix of its own.
# GoogleTest is built for Windows from Debian's sources in
# /usr/src/googletest. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/../.."
. scripts/deps.sh
WINDOWS_PACKAGES=(cmake make g++-mingw-w64-x86-64-posix wine64 googletest
                  python3 python3-xlrd)
need_packages "${WINDOWS_PACKAGES[@]}"

ROOT=$PWD
BUILD=${WINDOWS_BUILD_DIR:-build-windows}
mkdir -p "$BUILD"
BUILD=$(cd "$BUILD" && pwd)
TOOLCHAIN=$ROOT/cmake/mingw-w64.cmake
JOBS=$(nproc)

echo "--- GoogleTest for Windows"
GTEST_BUILD=$BUILD/third_party/googletest-build
GTEST_PREFIX=$BUILD/third_party/googletest
cmake -S /usr/src/googletest -B "$GTEST_BUILD" -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$GTEST_PREFIX" >/dev/null
cmake --build "$GTEST_BUILD" -j"$JOBS"
cmake --install "$GTEST_BUILD" >/dev/null

echo "--- cross build"
cmake -S . -B "$BUILD" -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DCMAKE_BUILD_TYPE=Release \
  -DXLS_BUILD_WINDOW=OFF -DGTest_DIR="$GTEST_PREFIX/lib/cmake/GTest" -DXLS_WARNINGS_AS_ERRORS=ON
cmake --build "$BUILD" -j"$JOBS" --target \
  handoff_tests fake_excel_server fake_excel_local core_tests_windows make_sample \
  xlscheck replace_file_tests

echo "--- tests under wine64"
WINE=/usr/lib/wine/wine64
WINESERVER=/usr/lib/wine/wineserver64
export WINEPREFIX=$BUILD/wineprefix WINEDEBUG=-all
rm -rf "$WINEPREFIX"
stop_wine() { "$WINESERVER" -k 2>/dev/null || true; }
trap stop_wine EXIT
# Creates the prefix (about ten seconds) before the first test runs, and
# lets the services started meanwhile end: started before the prefix's
# registrations were complete, they cannot marshal calls between
# apartments and processes (attaching to a running object times out).
"$WINE" wineboot --init >/dev/null 2>&1
"$WINESERVER" -w

failed=()
run() {
  local name=$1
  shift
  echo "=== $name"
  timeout 900 "$@" || failed+=("$name")
}
run handoff_tests "$WINE" "$BUILD/tests/handoff/handoff_tests.exe"
run core_tests_windows "$WINE" "$BUILD/tests/handoff/core_tests_windows.exe"
# The writer's file, written on Windows, read back by an outside reader.
SAMPLE=$BUILD/sample-windows.xls
run make_sample "$WINE" "$BUILD/tests/make_sample.exe" "$SAMPLE"
run xlrd /usr/bin/python3 tests/readers/check_xlrd.py "$SAMPLE"
# xlscheck.exe: its file replacement, and a file cut short completed.
run replace_file_tests "$WINE" "$BUILD/tests/tools/replace_file_tests.exe"
run xlscheck_complete /usr/bin/python3 tests/tools/complete_under_wine.py \
  "$WINE" "$BUILD/tools/xlscheck.exe" "$SAMPLE"

if [ ${#failed[@]} -gt 0 ]; then
  echo "Windows stage failed: ${failed[*]}" >&2
  exit 1
fi
echo "Windows stage passed"
