#!/usr/bin/env bash
# The tree as users build it, with warnings as errors: the Release build
# (build-release/, or RELEASE_BUILD_DIR), where the writer's tests (ctest
# label "writer") run, and the Debug build (build-debug/, or
# DEBUG_BUILD_DIR).
#   CI unset: Release only, and only the writer's tests built.
#   CI=true:  both, the whole tree with every test built.
# The Debian package stage packs the Release build.
set -euo pipefail
cd "$(dirname "$0")/../.."
. scripts/deps.sh
need_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"

RELEASE=${RELEASE_BUILD_DIR:-build-release}
DEBUG=${DEBUG_BUILD_DIR:-build-debug}

# folder, build type
configure() {
  mkdir -p "$1"
  cmake -S . -B "$1" -DCMAKE_BUILD_TYPE="$2" -DXLS_WARNINGS_AS_ERRORS=ON \
    -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON > "$1/configure.log" 2>&1 \
    || { cat "$1/configure.log"; exit 1; }
}
# folder, cmake --build arguments
build() {
  local folder=$1
  shift
  cmake --build "$folder" -j"$(nproc)" "$@" > "$folder/build.log" 2>&1 \
    || { grep -E -A12 'error|Error' "$folder/build.log" | head -80; exit 1; }
}

echo "--- Release"
configure "$RELEASE" Release
if [ "${CI:-}" = true ]; then build "$RELEASE"; else build "$RELEASE" --target writer_tests; fi
QT_QPA_PLATFORM=offscreen ctest --test-dir "$RELEASE" --output-on-failure -j"$(nproc)" -L writer

if [ "${CI:-}" = true ]; then
  echo "--- Debug"
  configure "$DEBUG" Debug
  build "$DEBUG"
  echo "Debug build complete"
fi
