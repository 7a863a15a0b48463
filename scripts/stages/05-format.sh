#!/usr/bin/env bash
# Every C++ file of the tree is as clang-format leaves it (.clang-format).
# Lists the files that differ and how; reformat them with
#   git ls-files '*.cpp' '*.h' | xargs clang-format -i
set -euo pipefail
cd "$(dirname "$0")/../.."
. scripts/deps.sh
need_packages clang-format git

git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror
