#!/usr/bin/env bash
# Tier: full
# The Debian packages, made by CPack from the install rules of the Release
# build (build-release/, or RELEASE_BUILD_DIR): xlsdemo (the program, its
# desktop entry and icon) and xlsdemo-dev (the writer's libraries, headers,
# CMake package and pkg-config file). Installs both into this machine with
# apt-get, drives the installed program on Xvfb with real key presses as a
# user who cannot write its folder (the file goes to the documents folder),
# builds the consumer against the installed development files, and removes
# the packages again.
set -euo pipefail
cd "$(dirname "$0")/../.."
. scripts/deps.sh
need_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" dpkg-dev desktop-file-utils

BUILD=${RELEASE_BUILD_DIR:-build-release}
mkdir -p "$BUILD"
BUILD=$(cd "$BUILD" && pwd)
PACKAGES=$BUILD/packages

echo "--- packages"
# The same configuration as the Release build stage; only what is packed
# is built here.
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DXLS_WARNINGS_AS_ERRORS=ON \
  -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON > "$BUILD/configure.log" 2>&1 \
  || { cat "$BUILD/configure.log"; exit 1; }
cmake --build "$BUILD" -j"$(nproc)" --target xlsdemo xlscheck excels platform_core > "$BUILD/build.log" 2>&1 \
  || { tail -50 "$BUILD/build.log"; exit 1; }
rm -rf "$PACKAGES"
(cd "$BUILD" && cpack -G DEB -B "$PACKAGES") > "$BUILD/cpack.log" 2>&1 \
  || { cat "$BUILD/cpack.log"; exit 1; }
program_deb=$(ls "$PACKAGES"/xlsdemo_*.deb)
dev_deb=$(ls "$PACKAGES"/xlsdemo-dev_*.deb)
for deb in "$program_deb" "$dev_deb"; do
  echo "${deb##*/}:"
  dpkg-deb --field "$deb" Package Version Architecture Depends Recommends | sed 's/^/  /'
done
depends=$(dpkg-deb --field "$program_deb" Depends)
for needed in libqt6widgets6 libqt6gui6 libqt6core6 libxlsxwriter4; do
  [[ $depends == *"$needed "* ]] || { echo "xlsdemo does not depend on $needed" >&2; exit 1; }
done
[ "$(dpkg-deb --field "$program_deb" Recommends)" = libreoffice-calc ] \
  || { echo "xlsdemo does not recommend libreoffice-calc" >&2; exit 1; }

echo "--- apt-get install"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
apt_get() {
  DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=600 -y -qq "$@"
}
remove_packages() {
  if dpkg-query -W xlsdemo xlsdemo-dev > /dev/null 2>&1; then
    apt_get purge xlsdemo xlsdemo-dev > /dev/null
  fi
}
work=$(mktemp -d)
cleanup() {
  remove_packages || echo "could not remove xlsdemo and xlsdemo-dev" >&2
  rm -rf "$work"
}
trap cleanup EXIT
# An earlier run's packages of the same version would stay as they are.
remove_packages
apt_get install "$program_deb" "$dev_deb" > "$BUILD/apt-install.log" 2>&1 \
  || { cat "$BUILD/apt-install.log"; exit 1; }
for package in xlsdemo xlsdemo-dev; do
  dpkg-query -W -f='${Status}\n' "$package" | grep -q "install ok installed" \
    || { echo "$package is not installed" >&2; exit 1; }
done
dpkg -L xlsdemo | while read -r path; do if [ -f "$path" ]; then echo "$path"; fi; done
desktop-file-validate /usr/share/applications/xlsdemo.desktop
[ "$(command -v xlsdemo)" = /usr/bin/xlsdemo ] || { echo "xlsdemo is not on PATH" >&2; exit 1; }
xlscheck --version > /dev/null || { echo "xlscheck does not run" >&2; exit 1; }

echo "--- the installed program on Xvfb"
# A user who cannot write /usr/bin, with a home of its own and the usual
# documents folder: the file typed into it lands in ~/Documents/Demo.XLS.
home=$work/home
mkdir -p "$home/Documents"
as_user=()
if [ "$(id -u)" -eq 0 ]; then
  chown -R nobody "$home"
  chmod 755 "$work"
  as_user=(runuser -u nobody --)
fi
"${as_user[@]}" env -u XDG_RUNTIME_DIR -u XDG_CONFIG_HOME HOME="$home" \
  /usr/bin/python3 tests/window/e2e/drive_xlsdemo.py \
  --installed "$home/Documents/Demo.XLS" /usr/bin/xlsdemo

echo "--- the consumer against the installed development files"
bash tests/consumer/build_against_installed.sh /usr "$work/consumer"
echo "Debian package stage passed"
