#!/usr/bin/env bash
# The README's full test command as a new user meets it: on a fresh Debian
# 12 machine with nothing installed and nothing cached. Makes a minimal
# Debian 12 root (mmdebstrap's "apt" variant: essential packages and apt)
# from this machine's Debian sources, puts a clone of this tree's committed
# HEAD into it and runs "CI=true bash .ci/run" there as root, with /proc,
# /sys (read-only), /dev, /dev/pts, a /dev/shm of its own and this
# machine's /tmp mounted. Prints the tier's summary and the total time;
# unmounts and removes the root whatever happens. About an hour on 2 cores:
# too slow for every CI run; run it before resolving an issue that changes
# what a stage installs.
#
#   bash scripts/fresh-machine.sh [COMMAND...]
#
# COMMAND runs in the clone in place of the full tier, for instance one
# stage alone, first, as its own check that it installs what it uses:
#   bash scripts/fresh-machine.sh bash scripts/stages/25-windows-program.sh
#   XLS_FRESH_KEEP=1   keep the root after the run (it prints where)
#   XLS_FRESH_DIR=DIR  the folder the root goes into (default /var/tmp;
#                      the full tier needs about 20 GB there)
#
# Everything runs in a mount namespace of its own: what is mounted into the
# root never shows on this machine, and goes away with the namespace should
# this script be killed. /tmp is this machine's own because the X displays'
# numbers are machine-wide (their sockets are in the shared network
# namespace) and xvfb-run picks a free one by the lock files there.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "$(id -u)" -ne 0 ]; then exec sudo --preserve-env bash "$0" "$@"; fi
if [ -z "${XLS_FRESH_NAMESPACE:-}" ]; then
  exec unshare --mount --propagation private env XLS_FRESH_NAMESPACE=1 bash "$0" "$@"
fi

. scripts/deps.sh
need_packages mmdebstrap git

start=$SECONDS
COMMAND=("$@")
[ ${#COMMAND[@]} -gt 0 ] || COMMAND=(env CI=true bash .ci/run)
work=$(mktemp -d "${XLS_FRESH_DIR:-/var/tmp}/xls-fresh-machine.XXXXXX")
root=$work/root
mounted=()

# Ends what the run left running inside the root (a wine server, a
# display), whose open files would keep it busy.
stop_leftovers() {
  local link pids=()
  for link in /proc/[0-9]*/root; do
    [ "$(readlink "$link" 2>/dev/null)" = "$root" ] && pids+=("$(basename "$(dirname "$link")")")
  done
  [ ${#pids[@]} -eq 0 ] && return 0
  echo "--- ending what is left running in the root: ${pids[*]}"
  kill -KILL "${pids[@]}" 2>/dev/null || true
  local pid
  for pid in "${pids[@]}"; do
    while [ -e "/proc/$pid" ]; do wait "$pid" 2>/dev/null || sleep 0.1; done
  done
}
still_mounted() { awk -v r="$root" '$5 == r || index($5, r "/") == 1' /proc/self/mountinfo | grep -q .; }
# The last mounted first, lazily where something still holds it; the root
# is removed only once nothing of this machine is mounted in it.
cleanup() {
  local i
  stop_leftovers
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
    umount "${mounted[$i]}" 2>/dev/null || umount -l "${mounted[$i]}" || true
  done
  if still_mounted; then
    echo "still mounted in $root; left in place" >&2
  elif [ -n "${XLS_FRESH_KEEP:-}" ]; then
    echo "the root is kept in $root"
  else
    rm -rf --one-file-system "$work"
  fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM
# mount's arguments...; the last one is the mount point in the root.
mount_in_root() {
  local target=$root${*: -1}
  mkdir -p "$target"
  mount "${@:1:$#-1}" "$target"
  mounted+=("$target")
}

# This machine's Debian sources, without the deb-src entry that
# scripts/qt-windows.sh adds (the fresh machine adds its own).
sources=()
for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
  case $file in */xls-demo-*) continue ;; esac
  if [ -f "$file" ] && grep -qv '^\s*\(#\|$\)' "$file"; then sources+=("$file"); fi
done
echo "--- a Debian 12 root in $root (sources: ${sources[*]})"
mmdebstrap --quiet --variant=apt bookworm "$root" "${sources[@]}"
cp /etc/resolv.conf "$root/etc/resolv.conf"

echo "--- a clone of $(git rev-parse --short HEAD) in /root/xls-demo"
git clone --quiet --no-hardlinks "$PWD" "$root/root/xls-demo"

mount_in_root -t proc proc /proc
mount_in_root --bind /sys /sys
mount -o remount,bind,ro "$root/sys"
mount_in_root --bind /dev /dev
mount_in_root --bind /dev/pts /dev/pts
mount_in_root -t tmpfs -o nosuid,nodev,mode=1777 shm /dev/shm
mount_in_root --bind /tmp /tmp

echo "--- ${COMMAND[*]}, in the root"
result=0
chroot "$root" env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
  HOME=/root LANG=C.UTF-8 TERM="${TERM:-dumb}" \
  sh -c 'cd /root/xls-demo && exec "$@"' sh "${COMMAND[@]}" || result=$?

elapsed=$((SECONDS - start))
echo "=== fresh machine: ${COMMAND[*]} $([ $result -eq 0 ] && echo passed || echo "FAILED ($result)")" \
  "in $((elapsed / 60)) min $((elapsed % 60)) s (the root and the clone included)"
exit $result
