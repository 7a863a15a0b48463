#!/usr/bin/env bash
# Remakes the README's pictures from the real program on a virtual display
# (Xvfb), each cropped to its window:
#   docs/images/window.png  the program's window with a few cells entered
#   docs/images/sheet.png   the sheet as LibreOffice Calc shows it after
#                           "&Open Excel"
# The program is driven with real X input as in its end-to-end test
# (tests/window/e2e/drive_xlsdemo.py, by scripts/screenshots.py), with a
# desktop, runtime folder and LibreOffice profile of its own; every step
# waits on a condition (a window, a changed file, a settled picture), none
# on a time. An unchanged program gives the same files; about 30 seconds
# once the program is built.
#
#   bash scripts/screenshots.sh [OUTPUT_FOLDER]    (default docs/images)
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
need_packages "${BUILD_PACKAGES[@]}" python3 libreoffice-calc xvfb xauth xdotool xclip \
  x11-xkb-utils imagemagick python3-pyatspi at-spi2-core dbus-daemon

BUILD=${BUILD_DIR:-build}
OUT=$(realpath -m "${1:-docs/images}")
mkdir -p "$OUT"
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
cmake --build "$BUILD" -j"$(nproc)" --target xlsdemo

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# What runs on the display, away from the tree (see below).
mkdir -p "$work/tests/window" "$work/pictures"
cp -r tests/window/e2e "$work/tests/window/"
cp -r tests/xlstest "$work/tests/"
cp scripts/screenshots.py "$work/"
cp "$BUILD/window/xlsdemo" "$work/"
mkdir -m 0700 "$work/runtime"
# LibreOffice's profile: no tip of the day, no "what's new" or "get
# involved" bars over the sheet.
lo_version=$(dpkg-query -W -f='${Version}' libreoffice-core | sed -E 's/^[0-9]+://; s/^([0-9]+\.[0-9]+).*/\1/')
prop() { echo "<item oor:path=\"$1\"><prop oor:name=\"$2\" oor:op=\"fuse\"><value>$3</value></prop></item>"; }
{
  echo '<?xml version="1.0" encoding="UTF-8"?>'
  echo '<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">'
  prop /org.openoffice.Office.Common/Misc ShowTipOfTheDay false
  prop /org.openoffice.Office.Common/Misc FirstRun false
  prop /org.openoffice.Setup/Product ooSetupLastVersion "$lo_version"
  prop /org.openoffice.Setup/Product LastTimeGetInvolvedShown 4102444800
  prop /org.openoffice.Setup/Product LastTimeDonateShown 4102444800
  echo '</oor:items>'
} > "$work/registrymodifications.xcu"

# The window shows its file's path: the program runs as a user "demo",
# from /home/demo, a folder of its own (a fresh /home in a mount namespace
# of this process alone), so the pictures come out the same at each run.
# The C locale's "." and M/D/Y, as the end-to-end test types; a desktop
# with no default application for spreadsheets, so LibreOffice shows it.
cd "$work"
unshare --user --map-root-user --mount bash -euo pipefail -c '
  mount -t tmpfs tmpfs /home
  mkdir -p /home/demo/.config/libreoffice/4/user
  cp registrymodifications.xcu /home/demo/.config/libreoffice/4/user/
  cp xlsdemo /home/demo/
  exec env -i PATH=/usr/bin:/bin HOME=/home/demo USER=demo LC_ALL=C.UTF-8 \
    XDG_RUNTIME_DIR="$PWD/runtime" XDG_CONFIG_HOME=/home/demo/.config \
    XDG_DATA_HOME=/home/demo/.local/share XDG_CONFIG_DIRS=/nowhere XDG_DATA_DIRS=/nowhere \
    xvfb-run -a -s "-noreset -screen 0 1024x640x24" python3 screenshots.py /home/demo/xlsdemo pictures'
cp pictures/*.png "$OUT/"
echo "pictures in $OUT"
