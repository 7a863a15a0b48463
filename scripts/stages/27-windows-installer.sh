#!/usr/bin/env bash
# Tier: full
# The Windows downloads (scripts/windows-zip.sh: the MSI, built by wixl,
# and the zip) and the MSI as a user meets it, under wine64 on Xvfb in a
# fresh prefix: installed quietly, xlsdemo.exe started from the Start-menu
# shortcut's target writes its file, xlscheck.exe refuses that file while
# it is open, and uninstalling leaves nothing of ours behind. Exits
# non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/../.."
. scripts/deps.sh
need_packages wine64 wixl python3 xvfb xauth xdotool

downloads=$(bash scripts/windows-zip.sh)
msi=$(grep '\.msi$' <<<"$downloads")
version=${msi##*/xlsdemo-}
version=${version%-x64.msi}

echo "--- $(basename "$msi") under wine64"
WINESERVER=/usr/lib/wine/wineserver64
export WINEPREFIX=$PWD/${WINDOWS_QT_BUILD_DIR:-build-windows-qt}/msiprefix WINEDEBUG=-all
export WINEDLLOVERRIDES="winemenubuilder.exe=d"
rm -rf "$WINEPREFIX"
stop_wine() { "$WINESERVER" -k 2>/dev/null || true; }
trap stop_wine EXIT
/usr/lib/wine/wine64 wineboot --init >/dev/null 2>&1
"$WINESERVER" -w
xvfb-run -a -s "-screen 0 1024x768x24" \
  /usr/bin/python3 tests/installer/check_msi.py /usr/lib/wine/wine64 "$msi" "$version"
rm -rf "$WINEPREFIX"
echo "Windows installer stage passed"
