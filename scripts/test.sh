#!/usr/bin/env bash
# Builds everything and runs the tests, in one of two tiers:
#
#   bash scripts/test.sh          everyday: the main build, ctest and the
#                                 quick stages
#   bash scripts/test.sh --all    full (also when CI=true): every stage
#
# After the main build and its ctest run, each script in scripts/stages/
# runs in name order. A stage whose header has the line "# Tier: full"
# runs in the full tier only; the others run in both and read XLS_TIER
# (everyday or full) to do less in the everyday one. Every step runs even
# after one has failed; a summary of each step's seconds and result comes
# last. Exits non-zero if any step failed.
set -uo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh

XLS_TIER=everyday
if [ "${1:-}" = --all ] || [ "${CI:-}" = true ]; then XLS_TIER=full; fi
export XLS_TIER
echo "=== $XLS_TIER tier"

summary=()
failed=0
# name, command...: runs the command and notes its seconds and result.
step() {
  local name=$1 start=$SECONDS result=passed
  shift
  echo "=== $name"
  "$@" || { result=FAILED; failed=1; }
  summary+=("$(printf '%-30s %6d s  %s' "$name" $((SECONDS - start)) "$result")")
}
skip() { summary+=("$(printf '%-30s %6s    %s' "$1" - skipped)"); }

BUILD=${BUILD_DIR:-build}
main_build() {
  need_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" &&
  cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DXLS_WARNINGS_AS_ERRORS=ON &&
  cmake --build "$BUILD" -j"$(nproc)"
}
main_tests() {
  QT_QPA_PLATFORM=offscreen ctest --test-dir "$BUILD" --output-on-failure -j"$(nproc)"
}
step "main build" main_build
if [ $failed -eq 0 ]; then step ctest main_tests; else skip ctest; fi

for stage in scripts/stages/*.sh; do
  [ -e "$stage" ] || continue
  name=$(basename "$stage" .sh)
  if [ "$XLS_TIER" = everyday ] && grep -qx '# Tier: full' "$stage"; then
    skip "$name"
  else
    step "$name" bash "$stage"
  fi
done

echo
echo "=== summary ($XLS_TIER tier)"
printf '%s\n' "${summary[@]}"
exit $failed
