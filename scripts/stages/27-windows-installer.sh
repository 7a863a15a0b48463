#!/usr/bin/env bash
# Tier: full
# Needs: 25
# The Windows downloads (scripts/windows-zip.sh: the MSI, built by wixl,
# and the zip; made by the Windows program's stage, or here when this
# stage runs alone) and the MSI as a user meets it, under wine64 on Xvfb in a
# fresh prefix: installed quietly, xlsdemo.exe started from the Start-menu
# shortcut's target writes its file, xlscheck.exe refuses that file while
# it is open, and uninstalling leaves nothing of ours behind. Exits
# non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/../.."
. scripts/deps.sh
need_packages wine64 wixl python3 xvfb xauth xdotool

downloads=$(bash scripts/windows-zip.sh ${XLS_NEEDS_BUILT:+--built})
msi=$(grep '\.msi$' <<<"$downloads")
version=${msi##*/xlsdemo-}
version=${version%-x64.msi}

echo "--- $(basename "$msi") under wine64"
export WINEDLLOVERRIDES="winemenubuilder.exe=d"  # no menu entries on this machine
. scripts/wine.sh
fresh_wine_prefix "$PWD/${WINDOWS_QT_BUILD_DIR:-build-windows-qt}/msiprefix"
xvfb-run -a -s "-noreset -screen 0 1024x768x24" \
  /usr/bin/python3 tests/installer/check_msi.py "$WINE" "$msi" "$version"
rm -rf "$WINEPREFIX"
echo "Windows installer stage passed"
