#!/usr/bin/env bash
# Makes a minimal Debian 12 root (mmdebstrap's "apt" variant: essential
# packages and apt) from the apt sources this machine uses, once, as a
# tarball in the cache folder, and prints the tarball's path as its last
# line. The package stage unpacks a fresh copy for each run. A stamp
# written last marks a complete tarball; remove the folder to make a new
# one. apt's lists and the packages downloaded into the copies are kept in
# lists/ and archives/ beside it.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
need_packages mmdebstrap

FOLDER=$XLS_CACHE/debian-bookworm-root
TAR=$FOLDER/root.tar
if [ ! -f "$FOLDER/stamp" ]; then
  echo "--- a Debian 12 root into $FOLDER" >&2
  rm -rf "$FOLDER"
  mkdir -p "$FOLDER/archives/partial" "$FOLDER/lists/partial"
  sources=()
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    if [ -f "$file" ] && grep -qv '^\s*\(#\|$\)' "$file"; then sources+=("$file"); fi
  done
  mmdebstrap --quiet --variant=apt --format=tar bookworm "$TAR.part" "${sources[@]}" >&2
  mv "$TAR.part" "$TAR"
  echo "mmdebstrap --variant=apt bookworm; sources: ${sources[*]}" > "$FOLDER/stamp"
fi
echo "$TAR"
