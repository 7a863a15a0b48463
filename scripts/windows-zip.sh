#!/usr/bin/env bash
# The download for Windows users: builds xlsdemo.exe (scripts/windows-build.sh,
# which builds Qt for Windows first when missing) and packs it with a short
# text on what it needs into dist/xlsdemo-VERSION-windows-x64.zip, whose
# path it prints last.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
need_packages zip

EXE=$(bash scripts/windows-build.sh | tail -1)
VERSION=$(sed -n 's/^project(XlsFileDemo VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
mkdir -p dist
ZIP=$PWD/dist/xlsdemo-$VERSION-windows-x64.zip
STAGING=$(mktemp -d)
trap 'rm -rf "$STAGING"' EXIT
cp "$EXE" "$STAGING/xlsdemo.exe"
# Windows line ends, for Notepad.
sed 's/$/\r/' resources/windows/README.txt >"$STAGING/README.txt"
rm -f "$ZIP"
(cd "$STAGING" && zip -q -X -9 "$ZIP" xlsdemo.exe README.txt)
echo "$ZIP"
