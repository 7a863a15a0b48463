# The wine the Windows stages run their programs in. Sourced:
#   . scripts/wine.sh; fresh_wine_prefix FOLDER
# WINE and WINESERVER name wine64's loader and server.
WINE=/usr/lib/wine/wine64
WINESERVER=/usr/lib/wine/wineserver64

stop_wine() { "$WINESERVER" -k 2>/dev/null || true; }

# wine_windows_managed y|n: whether wine leaves its windows to a window
# manager (its default). Xvfb runs none, so a managed window shown or
# hidden makes wine wait 2 s for one to answer: about 2 s a Qt test case.
# Unmanaged, they do not wait; a program driven as a user drives it (real
# X input, closed as a window manager closes it) needs them managed.
wine_windows_managed() {
  "$WINE" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d "$1" /f >/dev/null 2>&1
  "$WINESERVER" -w
}

# Makes FOLDER a new prefix (about ten seconds), exports it as WINEPREFIX,
# and ends its server when the calling script exits. The services wine
# starts while it makes the prefix are let end before any test runs:
# started before the prefix's registrations were complete, they cannot
# marshal calls between apartments and processes (attaching to a running
# object times out).
fresh_wine_prefix() {
  export WINEPREFIX=$1 WINEDEBUG=-all
  rm -rf "$WINEPREFIX"
  trap stop_wine EXIT
  local said status=0
  said=$("$WINE" wineboot --init 2>&1) || status=$?
  if ! "$WINESERVER" -w; then [ "$status" -ne 0 ] || status=1; fi
  if [ "$status" -ne 0 ]; then
    # Said in words: under set -e the stage would otherwise end silently.
    echo "Cannot make the wine prefix $WINEPREFIX: exit status $status" >&2
    printf '%s\n' "$said" >&2
    return 1
  fi
}
