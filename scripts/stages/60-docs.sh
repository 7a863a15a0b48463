#!/usr/bin/env bash
# Tier: full
# The API reference (Doxygen) of the installed headers, with warnings as
# errors: an undocumented public declaration, or a comment Doxygen cannot
# read, fails the stage. Configures only the writer and the platform core
# (build-docs/, or DOCS_BUILD_DIR); compiles nothing.
set -euo pipefail
cd "$(dirname "$0")/../.."
. scripts/deps.sh
need_packages cmake g++ make doxygen

DOCS=${DOCS_BUILD_DIR:-build-docs}
cmake -S . -B "$DOCS" -DXLS_BUILD_WINDOW=OFF -DXLS_BUILD_TESTS=OFF \
  -DXLS_WARNINGS_AS_ERRORS=ON > /dev/null
cmake --build "$DOCS" --target docs
echo "API reference: $DOCS/docs/html/index.html"
