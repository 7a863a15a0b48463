#!/usr/bin/env bash
# Builds everything and runs every test. Exits non-zero on any failure.
# After the main build and its ctest run, each script in scripts/stages/
# runs in name order (other builds: Windows cross build, sanitizers,
# fuzzing); a stage may do less when CI is not set, to keep everyday runs
# short.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
need_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"

BUILD=${BUILD_DIR:-build}
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DXLS_WARNINGS_AS_ERRORS=ON
cmake --build "$BUILD" -j"$(nproc)"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$BUILD" --output-on-failure -j"$(nproc)"

for stage in scripts/stages/*.sh; do
  [ -e "$stage" ] || continue
  echo "=== stage $(basename "$stage")"
  bash "$stage"
done
