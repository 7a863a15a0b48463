# Installs the Debian packages given as arguments that are not installed yet.
# Sourced by the other scripts: need_packages PKG...
# Under scripts/test.sh (XLS_PACKAGE_LOG set) each install that was needed
# adds a line "SECONDS passed|FAILED" to that file, so the summary shows
# installs apart from the step that asked for them: an unreachable
# registry is not a failing test.
need_packages() {
  local missing=()
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" \
      || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing from Debian: ${missing[*]}"
  local sudo="" start=$SECONDS status=0
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  # Waits for another apt-get (a parallel build, the system's updates)
  # instead of failing at once on the package database's lock.
  local wait=(-o DPkg::Lock::Timeout=600)
  $sudo apt-get "${wait[@]}" update -qq &&
    DEBIAN_FRONTEND=noninteractive $sudo apt-get "${wait[@]}" install -y -qq \
      --no-install-recommends "${missing[@]}" || status=$?
  if [ -n "${XLS_PACKAGE_LOG:-}" ]; then
    echo "$((SECONDS - start)) $([ $status -eq 0 ] && echo passed || echo FAILED)" >> "$XLS_PACKAGE_LOG"
  fi
  return $status
}

# What building the program needs (libzip: the .xlsx rendition of the Linux
# hand-off and of xlscheck --xlsx, written and read back; libexpat1-dev:
# its parts parsed in full when read back; ccache: what was compiled before
# is not compiled again, see CMakeLists.txt).
BUILD_PACKAGES=(cmake g++ make qt6-base-dev qt6-base-dev-tools libgl-dev fonts-dejavu-core
                pkg-config libzip-dev libexpat1-dev ccache)
# What the tests need besides (locales-all: the locale tests read real
# German, British and Swedish settings instead of skipping them; xclip: the
# end-to-end test reads the fields back through the clipboard; xkbcomp, of
# x11-xkb-utils: it puts the typed characters on keys of the display's map;
# python3-openpyxl: the .xlsx renditions read by a reader of others;
# gnumeric: the hand-off test with Gnumeric as the default reads the
# rendition with its ssconvert, 26 MB beside LibreOffice's; python3-pyatspi,
# at-spi2-core and dbus-daemon: the end-to-end test finds the controls it
# clicks by their accessible names, on a session bus and AT-SPI registry
# of its own).
TEST_PACKAGES=(libgtest-dev libgmock-dev python3 python3-xlrd python3-openpyxl libreoffice-calc
               gnumeric xclip xvfb xauth xdotool x11-xkb-utils locales-all
               python3-pyatspi at-spi2-core dbus-daemon)

# What the scripts build once and keep for every clone and build folder
# (Qt and GoogleTest for Windows, the throwaway Debian root).
XLS_CACHE=${XLS_QT_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/xls-demo}

# enable_deb_src SOURCE_PACKAGE VERSION: when apt knows no such source
# package of that version, adds Debian's source packages of the system's
# suite, its updates and its security updates (where the installed -dev
# packages come from) to apt. For the scripts that build Debian's sources
# for Windows.
enable_deb_src() {
  apt-cache showsrc "$1" 2>/dev/null | grep -qxF "Version: $2" && return 0
  local codename sudo=""
  codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  echo "Adding Debian's source packages for $codename to apt" >&2
  printf '%s\n' "Types: deb-src" "URIs: http://deb.debian.org/debian" \
    "Suites: $codename $codename-updates" "Components: main" \
    "Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg" "" \
    "Types: deb-src" "URIs: http://deb.debian.org/debian-security" \
    "Suites: $codename-security" "Components: main" \
    "Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg" \
    | $sudo tee /etc/apt/sources.list.d/xls-demo-deb-src.sources >/dev/null
  $sudo apt-get -o DPkg::Lock::Timeout=600 update -qq
}

# The main build's folder and configuration: scripts/test.sh builds it
# whole, and the stages that take from it build there what they take when
# they run alone (main_build_targets TARGET...), so each thing is built
# once. Warnings are errors, as in every build of the tiers.
MAIN_BUILD=${BUILD_DIR:-build}
MAIN_BUILD_OPTIONS=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DXLS_WARNINGS_AS_ERRORS=ON)
main_build_targets() {
  need_packages "${BUILD_PACKAGES[@]}"
  cmake -S . -B "$MAIN_BUILD" "${MAIN_BUILD_OPTIONS[@]}" > /dev/null &&
    cmake --build "$MAIN_BUILD" -j"$(nproc)" --target "$@"
}

# The Release build's configuration, shared by the Release build stage and
# the Debian packages made from that build, as RELEASE_OPTIONS (cmake's
# arguments): Debian's build flags with all its hardening (fortified
# functions, stack protector, read-only relocations bound at start-up), as
# a package built by Debian gets them; the Release build's -O3 comes after
# their -O2. Without -g: the packages carry no debugging information (the
# programs are stripped; the static libraries would keep it). Run from the
# source folder: the flags map it to ".".
release_options() {
  need_packages dpkg-dev
  local -x DEB_BUILD_MAINT_OPTIONS=hardening=+all DEB_CXXFLAGS_MAINT_STRIP=-g
  local ldflags
  ldflags=$(dpkg-buildflags --get LDFLAGS)
  RELEASE_OPTIONS=(-DCMAKE_BUILD_TYPE=Release -DXLS_WARNINGS_AS_ERRORS=ON
    -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON -DCMAKE_INSTALL_PREFIX=/usr
    "-DCMAKE_CXX_FLAGS=$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
    "-DCMAKE_EXE_LINKER_FLAGS=$ldflags" "-DCMAKE_SHARED_LINKER_FLAGS=$ldflags")
}
