#!/usr/bin/env bash
# Builds the Debian packages, xlsdemo and xlsdemo-dev, with CPack from the
# Release build (build-release/, or RELEASE_BUILD_DIR) into its packages/
# folder, and prints that folder as its last line. Prefix /usr, as the
# packages install: the libraries and xlsdemo.pc go to the multiarch folder
# (/usr/lib/x86_64-linux-gnu). Used by the Release build stage and, when
# they run alone, the package stages; installs nothing of ours.
#
#   bash scripts/debian-packages.sh [--built]
#
# --built: builds nothing; prints the folder of the packages made before,
# and fails when it holds none.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
# The Release configuration includes the tests: GoogleTest and python3.
# CPack finds the program's dependencies with dpkg-shlibdeps (dpkg-dev),
# on the binaries that file(1) tells it are ELF.
need_packages "${BUILD_PACKAGES[@]}" libgtest-dev libgmock-dev python3 dpkg-dev file

BUILD=${RELEASE_BUILD_DIR:-build-release}
mkdir -p "$BUILD"
BUILD=$(cd "$BUILD" && pwd)
PACKAGES=$BUILD/packages

if [ "${1:-}" = --built ]; then
  ls "$PACKAGES"/xlsdemo_*.deb "$PACKAGES"/xlsdemo-dev_*.deb > /dev/null \
    || { echo "no Debian packages in $PACKAGES: run scripts/debian-packages.sh" >&2; exit 1; }
  echo "$PACKAGES"
  exit 0
fi

# The Release build stage's configuration; only what is packed is built.
release_options
cmake -S . -B "$BUILD" "${RELEASE_OPTIONS[@]}" > "$BUILD/configure.log" 2>&1 \
  || { cat "$BUILD/configure.log" >&2; exit 1; }
cmake --build "$BUILD" -j"$(nproc)" --target xlsdemo xlscheck excels platform_core \
  > "$BUILD/build.log" 2>&1 || { tail -50 "$BUILD/build.log" >&2; exit 1; }
rm -rf "$PACKAGES"
(cd "$BUILD" && cpack -G DEB -B "$PACKAGES") > "$BUILD/cpack.log" 2>&1 \
  || { cat "$BUILD/cpack.log" >&2; exit 1; }
echo "$PACKAGES"
