#!/usr/bin/env bash
# The downloads for Windows users: builds xlsdemo.exe and xlscheck.exe
# (scripts/windows-build.sh, which builds Qt for Windows first when
# missing) and, from them, the installer xlsdemo-VERSION-x64.msi (wixl) and
# xlsdemo-VERSION-windows-x64.zip (the programs and a short README.txt;
# targets msi and windows_zip, packaging/windows.cmake). Copies both into
# dist/ and prints their paths last.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
need_packages wixl

BUILD=${WINDOWS_QT_BUILD_DIR:-build-windows-qt}
# Only this version's downloads, should the folder hold older ones.
rm -f "$BUILD"/xlsdemo-*-x64.msi "$BUILD"/xlsdemo-*-windows-x64.zip
bash scripts/windows-build.sh xlscheck msi windows_zip >&2
mkdir -p dist
for download in "$BUILD"/xlsdemo-*-x64.msi "$BUILD"/xlsdemo-*-windows-x64.zip; do
  cp "$download" dist/
  echo "$PWD/dist/${download##*/}"
done
