#!/usr/bin/env bash
# The downloads for Windows users: builds xlsdemo.exe and xlscheck.exe
# (scripts/windows-build.sh, which builds Qt for Windows first when
# missing) and, from them, the installer xlsdemo-VERSION-x64.msi (wixl) and
# xlsdemo-VERSION-windows-x64.zip (the programs and a short README.txt;
# targets msi and windows_zip, packaging/windows.cmake). Copies both into
# dist/ and prints their paths last.
#
#   bash scripts/windows-zip.sh [--built]
#
# --built: builds nothing; prints the paths of the downloads made before
# (by the Windows program's stage), and fails when there are none.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh

BUILD=${WINDOWS_QT_BUILD_DIR:-build-windows-qt}
if [ "${1:-}" = --built ]; then
  for download in "$BUILD"/xlsdemo-*-x64.msi "$BUILD"/xlsdemo-*-windows-x64.zip; do
    [ -e "$PWD/dist/${download##*/}" ] \
      || { echo "no Windows downloads in $BUILD: run scripts/windows-zip.sh" >&2; exit 1; }
    echo "$PWD/dist/${download##*/}"
  done
  exit 0
fi
need_packages wixl
# Only this version's downloads, should the folder hold older ones.
rm -f "$BUILD"/xlsdemo-*-x64.msi "$BUILD"/xlsdemo-*-windows-x64.zip
bash scripts/windows-build.sh xlscheck msi windows_zip >&2
mkdir -p dist
for download in "$BUILD"/xlsdemo-*-x64.msi "$BUILD"/xlsdemo-*-windows-x64.zip; do
  cp "$download" dist/
  echo "$PWD/dist/${download##*/}"
done
