#!/usr/bin/env bash
# Tier: full
# Needs: 40
# The Debian packages as Debian's own tools judge them: lintian on both
# (no errors, no warnings, no hardening tags), the AppStream data (appstreamcli validate
# --strict), the desktop entry (desktop-file-validate), the manual pages
# (man's warnings), the pkg-config file's variables, and one version in
# all of them. Takes the packages the Release build stage made
# (build-release/, or RELEASE_BUILD_DIR; made here when this stage runs
# alone); installs nothing.
set -euo pipefail
cd "$(dirname "$0")/../.."
. scripts/deps.sh
need_packages "${BUILD_PACKAGES[@]}" dpkg-dev lintian appstream desktop-file-utils man-db

echo "--- packages"
PACKAGES=$(bash scripts/debian-packages.sh ${XLS_NEEDS_BUILT:+--built} | tail -1)
program_deb=$(ls "$PACKAGES"/xlsdemo_*.deb)
dev_deb=$(ls "$PACKAGES"/xlsdemo-dev_*.deb)

failed=()
check() {
  local name=$1
  shift
  echo "=== $name"
  "$@" || failed+=("$name")
}

# No errors, no warnings, and no hardening tag: most of those are only
# information (hardening-no-bindnow, hardening-no-fortify-functions),
# which --fail-on lets pass.
lintian_clean() {
  local out status=0
  out=$(lintian --fail-on error,warning --display-info "$@") || status=1
  echo "$out"
  if grep -q ': hardening-' <<< "$out"; then
    echo "lintian reports the programs unhardened" >&2
    status=1
  fi
  return $status
}
check lintian lintian_clean "$program_deb" "$dev_deb"

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$program_deb" "$root"
dpkg-deb -x "$dev_deb" "$root"
export PKG_CONFIG_LIBDIR
PKG_CONFIG_LIBDIR=$(ls -d "$root"/usr/lib/*/pkgconfig)
metainfo=$(ls "$root"/usr/share/metainfo/*.metainfo.xml)
# --no-net: the test runs offline; the screenshot's address is not fetched.
check appstreamcli appstreamcli validate --strict --no-net "$metainfo"
check desktop-file-validate desktop-file-validate "$root/usr/share/applications/xlsdemo.desktop"

man_pages() {
  local page out
  for page in "$root"/usr/share/man/man1/{xlsdemo,xlscheck}.1.gz; do
    out=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
    [ -z "$out" ] || { echo "${page##*/}: $out" >&2; return 1; }
  done
}
check "manual pages" man_pages

pkg_config() {
  local libdir includedir
  libdir=$(pkg-config --variable=libdir xlsdemo)
  includedir=$(pkg-config --variable=includedir xlsdemo)
  echo "libdir=$libdir includedir=$includedir"
  [ "$libdir" = "/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)" ] \
    && [ -f "$root$libdir/libexcels.a" ] \
    && [ -f "$root$includedir/excels/Excels.h" ]
}
check pkg-config pkg_config

# The packages' version, without the Debian release, everywhere.
one_version() {
  local version wrong=0
  version=$(dpkg-deb --field "$program_deb" Version)
  version=${version%-*}
  echo "version $version"
  expect() {
    [ "$2" = "$3" ] || { echo "$1 says '$2', expected '$3'" >&2; wrong=1; }
  }
  expect "xlsdemo-dev" "$(dpkg-deb --field "$dev_deb" Version)" "$version-1"
  expect "xlscheck --version" "$("$root/usr/bin/xlscheck" --version)" "xlscheck $version"
  expect "xlsdemo --version" "$("$root/usr/bin/xlsdemo" --version)" "xlsdemo $version"
  expect "xlsdemo.pc" "$(pkg-config --modversion xlsdemo)" \
    "$version"
  expect "metainfo" "$(sed -n 's/.*<release version="\([^"]*\)".*/\1/p' "$metainfo")" "$version"
  for page in xlsdemo xlscheck; do
    expect "$page(1)" "$(zcat "$root/usr/share/man/man1/$page.1.gz" | sed -n 's/^\.TH .*"\([a-z]* [^"]*\)" "User Commands"$/\1/p')" \
      "$page $version"
  done
  expect "changelog" "$(zcat "$root/usr/share/doc/xlsdemo/changelog.Debian.gz" | sed -n '1s/^xlsdemo (\([^)]*\)).*/\1/p')" \
    "$version-1"
  return $wrong
}
check "one version" one_version

if [ ${#failed[@]} -gt 0 ]; then
  echo "Package checks failed: ${failed[*]}" >&2
  exit 1
fi
echo "Package checks passed"
