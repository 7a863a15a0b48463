#!/usr/bin/env bash
# Tier: full
# Needs: 40
# The Debian packages, made by CPack from the install rules of the Release
# build (build-release/, or RELEASE_BUILD_DIR) by the Release build stage
# (made here when this stage runs alone): xlsdemo (the program, its
# desktop entry and icon, xlscheck) and xlsdemo-dev (the writer's libraries,
# headers, CMake package and pkg-config file). In the full tier they are
# then installed, without recommended packages as on a minimal system, into
# a throwaway Debian 12 root (scripts/debian-root.sh), never into this
# machine; there xlscheck runs, Calibri is matched by its metric twin
# Carlito, the installed program is driven on a virtual display of this
# machine with real key presses as a user who cannot write its folder (the
# file goes to the documents folder), Gnumeric prints the hand-off's sheet
# with its dates and numbers inside their columns, the consumer is built
# against the installed development files, and the packages are purged.
set -euo pipefail
cd "$(dirname "$0")/../.."
. scripts/deps.sh
need_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" dpkg-dev desktop-file-utils mount

BUILD=${RELEASE_BUILD_DIR:-build-release}
mkdir -p "$BUILD"
BUILD=$(cd "$BUILD" && pwd)

echo "--- packages"
PACKAGES=$(bash scripts/debian-packages.sh ${XLS_NEEDS_BUILT:+--built} | tail -1)
program_deb=$(ls "$PACKAGES"/xlsdemo_*.deb)
dev_deb=$(ls "$PACKAGES"/xlsdemo-dev_*.deb)
for deb in "$program_deb" "$dev_deb"; do
  echo "${deb##*/}:"
  dpkg-deb --field "$deb" Package Version Architecture Depends Recommends | sed 's/^/  /'
done
# The packages xlsdemo depends on, one name a line.
depends=$(dpkg-deb --field "$program_deb" Depends | tr ',' '\n' | awk '{print $1}')
for needed in libqt6widgets6 libqt6gui6 libqt6core6 libzip4 libexpat1 fonts-crosextra-carlito; do
  grep -qx "$needed" <<< "$depends" || { echo "xlsdemo does not depend on $needed" >&2; exit 1; }
done
[ "$(dpkg-deb --field "$program_deb" Recommends)" = libreoffice-calc ] \
  || { echo "xlsdemo does not recommend libreoffice-calc" >&2; exit 1; }

if [ "${XLS_TIER:-everyday}" != full ]; then
  echo "Debian packages built (installed and tried in the full tier)"
  exit 0
fi
# The hand-off's probe, which makes the sheet Gnumeric prints in the root
# (built with the whole tree by the Release build stage).
[ -n "${XLS_NEEDS_BUILT:-}" ] || cmake --build "$BUILD" -j"$(nproc)" --target handoff_probe > "$BUILD/probe-build.log" 2>&1 \
  || { tail -50 "$BUILD/probe-build.log" >&2; exit 1; }

# Unpacking the root, mounting into it and entering it need root.
[ "$(id -u)" -eq 0 ] || exec sudo --preserve-env bash "$0"
host_packages() { dpkg-query -W -f='${db:Status-Abbrev}${Package} ${Version}\n' 'xlsdemo*' 2>/dev/null || true; }
host_before=$(host_packages)
ROOT_TAR=$(bash scripts/debian-root.sh | tail -1)
work=$(mktemp -d "$BUILD/debian-root.XXXXXX")
root=$work/root
mounted=()
# Unmounts everything (the last mounted first); removes the root only
# when nothing of this machine is mounted in it any more.
cleanup() {
  local i all=1
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
    umount "${mounted[$i]}" 2>/dev/null || umount -l "${mounted[$i]}" || all=0
  done
  if [ $all -eq 1 ]; then rm -rf "$work"; else echo "still mounted in $root" >&2; fi
}
trap cleanup EXIT
# source, folder in the root, mount options
bind() {
  mkdir -p "$root$2"
  mount --bind "$1" "$root$2"
  mounted+=("$root$2")
  if [ -n "${3:-}" ]; then mount -o "remount,bind,$3" "$root$2"; fi
}
mkdir -p "$root"
tar -xf "$ROOT_TAR" -C "$root"
bind /proc /proc
bind /dev /dev
bind /sys /sys ro
# This machine's /tmp, for the virtual display's socket and the drive's
# folders; apt's package lists and downloaded packages kept for the next
# run.
bind /tmp /tmp
bind "$(dirname "$ROOT_TAR")/lists" /var/lib/apt/lists
bind "$(dirname "$ROOT_TAR")/archives" /var/cache/apt/archives
cp /etc/resolv.conf "$root/etc/resolv.conf"
in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LC_ALL=C.UTF-8 "$@"; }
apt_get() {
  in_root env DEBIAN_FRONTEND=noninteractive apt-get -y -qq -o APT::Keep-Downloaded-Packages=true "$@"
}

echo "--- apt-get install, in a Debian 12 root"

mkdir -p "$root/opt/debs"
cp "$program_deb" "$dev_deb" "$root/opt/debs/"
apt_get update > "$work/apt-update.log" 2>&1 || { cat "$work/apt-update.log"; exit 1; }
apt_get install --no-install-recommends "/opt/debs/${program_deb##*/}" "/opt/debs/${dev_deb##*/}" \
  > "$work/apt-install.log" 2>&1 || { cat "$work/apt-install.log"; exit 1; }
for package in xlsdemo xlsdemo-dev; do
  in_root dpkg-query -W -f='${Status}\n' "$package" | grep -q "install ok installed" \
    || { echo "$package is not installed" >&2; exit 1; }
done
in_root dpkg -L xlsdemo | while read -r path; do if [ -f "$root$path" ]; then echo "$path"; fi; done
desktop-file-validate "$root/usr/share/applications/xlsdemo.desktop"
[ "$(in_root sh -c 'command -v xlsdemo')" = /usr/bin/xlsdemo ] || { echo "xlsdemo is not on PATH" >&2; exit 1; }
in_root xlscheck --version > /dev/null || { echo "xlscheck does not run" >&2; exit 1; }
# The sheet "&Open Excel" hands on names Calibri: its metric twin comes
# with the program.
in_root dpkg-query -W -f='${Status}\n' fonts-crosextra-carlito | grep -q "install ok installed" \
  || { echo "fonts-crosextra-carlito is not installed" >&2; exit 1; }
calibri=$(in_root fc-match -f '%{family}' Calibri)
[ "$calibri" = Carlito ] || { echo "fc-match Calibri gives $calibri, not Carlito" >&2; exit 1; }
echo "fc-match Calibri: $calibri"

echo "--- the installed program on this machine's virtual display"
# A user of the root who cannot write /usr/bin, with a home of its own and
# the usual documents folder: the file typed into it lands in
# ~/Documents/Demo.XLS.
in_root useradd --create-home --uid 4242 --user-group tester
mkdir -p "$root/home/tester/Documents"
chown -R 4242:4242 "$root/home/tester"
# The drive starts this in place of the program: the user gets the
# display's key, the drive's own folders (the stand-in soffice, the
# runtime folder) and runs the installed xlsdemo inside the root.
cat > "$work/xlsdemo-in-root" <<SCRIPT
#!/bin/sh
set -e
chown -R 4242:4242 "\$(dirname "\$XDG_RUNTIME_DIR")"
install -o 4242 -g 4242 -m 600 "\$XAUTHORITY" "$root/home/tester/.Xauthority"
exec /usr/sbin/chroot --userspec=4242:4242 "$root" env HOME=/home/tester \\
  XAUTHORITY=/home/tester/.Xauthority /usr/bin/xlsdemo
SCRIPT
chmod 755 "$work/xlsdemo-in-root"
TMPDIR=/tmp /usr/bin/python3 tests/window/e2e/drive_xlsdemo.py \
  --installed "$root/home/tester/Documents/Demo.XLS" "$work/xlsdemo-in-root"

echo "--- the hand-off's sheet in Gnumeric, with the fonts the program brings"
# After the program's test, so that nothing Gnumeric brings can stand in
# for a dependency of the program's package.
apt_get install --no-install-recommends gnumeric poppler-utils \
  > "$work/apt-gnumeric.log" 2>&1 || { cat "$work/apt-gnumeric.log"; exit 1; }
/usr/bin/python3 tests/handoff/check_gnumeric_fonts.py "$BUILD/tests/handoff/handoff_probe" \
  --root "$root"

echo "--- the consumer against the installed development files"
# The compiler and build tools come after the program's test, so that they
# cannot stand in for a dependency the program's package lacks.
apt_get install --no-install-recommends cmake g++ make pkg-config \
  > "$work/apt-tools.log" 2>&1 || { cat "$work/apt-tools.log"; exit 1; }
mkdir -p "$root/opt/consumer"
cp -r tests/consumer/. "$root/opt/consumer/"
in_root bash /opt/consumer/build_against_installed.sh /usr /opt/consumer-work

echo "--- purge"
apt_get purge xlsdemo xlsdemo-dev > "$work/apt-purge.log" 2>&1 || { cat "$work/apt-purge.log"; exit 1; }
left=$(in_root dpkg-query -W -f='${db:Status-Abbrev}${Package}\n' 'xlsdemo*' 2>/dev/null | grep -v '^un' || true)
[ -z "$left" ] || { echo "left after the purge: $left" >&2; exit 1; }
[ ! -e "$root/usr/bin/xlsdemo" ] || { echo "/usr/bin/xlsdemo is left after the purge" >&2; exit 1; }
[ "$(host_packages)" = "$host_before" ] || { echo "this machine's xlsdemo packages changed" >&2; exit 1; }
echo "Debian package stage passed"
