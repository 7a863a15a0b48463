#!/usr/bin/env bash
# Builds main.cpp against the installed writer as a program of someone
# else's would, once through find_package(XlsDemo) and once through
# pkg-config, runs both and checks the files they write.
#
#   build_against_installed.sh [--install-from BUILD_DIR] PREFIX WORK_DIR
#
# PREFIX: where the writer is installed. A prefix of its own is found only
#   through CMAKE_PREFIX_PATH and PKG_CONFIG_LIBDIR; /usr, where the Debian
#   package puts it, as any system package is.
# --install-from: installs the development files of that build into PREFIX
#   first (a fresh one).
# The sources are copied into WORK_DIR (emptied first): the builds see
# nothing of the source tree. CXX chooses the compiler (default c++);
# CXXFLAGS and LDFLAGS are the consumer's own (a sanitized build's
# libraries need a sanitized program).
set -euo pipefail
build=""
if [ "${1:-}" = --install-from ]; then build=$2; shift 2; fi
[ $# -eq 2 ] || { echo "usage: $0 [--install-from BUILD_DIR] PREFIX WORK_DIR" >&2; exit 2; }
prefix=$1 work=$2
here=$(cd "$(dirname "$0")" && pwd)
cxx=${CXX:-c++}
# Nothing from the calling build's environment reaches the consumer.
unset CPPFLAGS CPATH CPLUS_INCLUDE_PATH LIBRARY_PATH CMAKE_PREFIX_PATH PKG_CONFIG_PATH

rm -rf "$work"
mkdir -p "$work/src"
if [ -n "$build" ]; then
  rm -rf "$prefix"
  cmake --install "$build" --prefix "$prefix" --component dev > "$work/install.log"
fi
cp "$here/main.cpp" "$here/installed/CMakeLists.txt" "$work/src/"

# main.cpp writes the 95 header bytes, a LABEL (17), a NUMBER (19) and EOF.
check_file() {
  local file=$1 size first last
  size=$(wc -c < "$file")
  first=$(head -c 4 "$file" | od -An -tx1 | tr -d ' \n')
  last=$(tail -c 4 "$file" | od -An -tx1 | tr -d ' \n')
  if [ "$size" -ne 135 ] || [ "$first" != 09080600 ] || [ "$last" != 0a000000 ]; then
    echo "$file: $size bytes, starting $first, ending $last; expected 135, 09080600, 0a000000" >&2
    return 1
  fi
}

echo "--- find_package(XlsDemo) against $prefix"
cmake_args=()
[ "$prefix" = /usr ] || cmake_args=(-DCMAKE_PREFIX_PATH="$prefix")
CXX=$cxx cmake -S "$work/src" -B "$work/cmake-build" "${cmake_args[@]}" > "$work/configure.log" \
  || { cat "$work/configure.log"; exit 1; }
found=$(sed -n 's/^XlsDemo_DIR:PATH=//p' "$work/cmake-build/CMakeCache.txt")
case "$found" in
  "$prefix"/*) echo "found in $found" ;;
  *) echo "XlsDemo found in '$found', not under $prefix" >&2; exit 1 ;;
esac
cmake --build "$work/cmake-build" > "$work/build.log" || { cat "$work/build.log"; exit 1; }
"$work/cmake-build/consumer" "$work/cmake.xls"
check_file "$work/cmake.xls"

echo "--- pkg-config xlsdemo against $prefix"
if [ "$prefix" != /usr ]; then
  pc=$(find "$prefix" -name xlsdemo.pc -print -quit)
  [ -n "$pc" ] || { echo "no xlsdemo.pc under $prefix" >&2; exit 1; }
  export PKG_CONFIG_LIBDIR=${pc%/*}
fi
flags=$(pkg-config --cflags --libs xlsdemo)
echo "$flags"
"$cxx" -std=c++20 ${CXXFLAGS:-} -o "$work/pkg-consumer" "$work/src/main.cpp" $flags ${LDFLAGS:-}
"$work/pkg-consumer" "$work/pkg-config.xls"
check_file "$work/pkg-config.xls"
echo "consumer: both builds write the file"
