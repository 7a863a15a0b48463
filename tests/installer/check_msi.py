#!/usr/bin/python3
"""The Windows installer under wine, on a virtual display, as a user meets
it: installs the MSI quietly, starts xlsdemo.exe from the Start-menu
shortcut's target, adds a cell (the file is then open, and xlscheck.exe
--complete must refuse it), closes the file, checks xlscheck.exe, and
uninstalls: nothing of ours may be left behind.

    check_msi.py WINE64 MSI VERSION

WINEPREFIX names a fresh prefix. Uses the window driving of
tests/window/e2e/drive_xlsdemo.py.
"""
import glob
import os
import struct
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
sys.path.insert(0, os.path.join(HERE, "..", "window", "e2e"))
from xlstest.records import EOF, HEADER, LEFT, label  # noqa: E402
from drive_xlsdemo import (STEP_TIMEOUT, Window, Wine, close_window,  # noqa: E402
                           find_window, wait_for, wait_for_file, windows_path)

PRODUCT = "XLS file demo"
INSTALLED_FILES = ["xlsdemo.exe", "xlscheck.exe"]


def unix_path(prefix, path):
    """The file behind C:\\... in the prefix."""
    drive, rest = path.split(":", 1)
    assert drive.upper() == "C", path
    return os.path.join(prefix, "drive_c", *rest.strip("\\").split("\\"))


def shortcut_target(lnk):
    """The target path of a shell link (.lnk): its LinkInfo's local base
    path and common path suffix."""
    data = open(lnk, "rb").read()
    flags = struct.unpack_from("<I", data, 0x14)[0]
    at = 0x4C
    if flags & 0x1:  # HasLinkTargetIDList
        at += 2 + struct.unpack_from("<H", data, at)[0]
    if not flags & 0x2:  # HasLinkInfo
        raise AssertionError("%s has no target path" % lnk)
    base, _, suffix = struct.unpack_from("<III", data, at + 16)

    def text(offset):
        return data[offset:data.index(b"\0", offset)].decode("cp1252")
    return text(at + base) + text(at + suffix)


def start_menu_shortcuts(prefix):
    """The product's shortcuts: per machine, or (wine's msi puts them there
    also for ALLUSERS=1) in the user's Start menu."""
    return (glob.glob(os.path.join(prefix, "drive_c", "ProgramData", "Microsoft", "Windows",
                                   "Start Menu", "Programs", "**", PRODUCT + ".lnk"),
                      recursive=True)
            + glob.glob(os.path.join(prefix, "drive_c", "users", "*", "AppData", "Roaming",
                                     "Microsoft", "Windows", "Start Menu", "Programs", "**",
                                     PRODUCT + ".lnk"), recursive=True))


def xlscheck(wine, exe, *args):
    return subprocess.run(wine.command(exe, *args), env=wine.env, capture_output=True,
                          text=True, timeout=120)


def use_program(wine, exe, xlscheck_exe, prefix):
    """Starts the program, adds the first cell, and while the file is open
    checks that xlscheck.exe refuses to complete it; then closes the file
    and the window. Returns the file written."""
    app = subprocess.Popen(wine.command(exe), cwd=os.path.dirname(exe), env=wine.env)
    try:
        window = Window(wait_for("the window", find_window))
        window.focus()
        # The focus starts on "&Add to cell", where A alone clicks it.
        window.keys("a")
        # Beside the program where its folder takes files (wine lets every
        # folder take them), else in the user's Documents.
        places = [os.path.join(os.path.dirname(exe), "Demo.XLS")] + glob.glob(
            os.path.join(prefix, "drive_c", "users", "*", "Documents"))
        places[1:] = [os.path.join(p, "Demo.XLS") for p in places[1:]]
        output = wait_for("Demo.XLS", lambda: next(
            (p for p in places if os.path.exists(p)), None))
        opened = HEADER + label(1, 1, b"edInp", LEFT)
        wait_for_file(output, opened)

        refused = xlscheck(wine, xlscheck_exe, "--complete", windows_path(output))
        print("xlscheck.exe --complete on the open file: exit %d: %s"
              % (refused.returncode, refused.stderr.strip()))
        if refused.returncode != 2 or "Cannot" not in refused.stderr:
            raise AssertionError("xlscheck.exe did not refuse the open file")
        # By its accelerator: wine has no AT-SPI bridge to name the button.
        window.close_file()
        wait_for_file(output, opened + EOF)
        close_window(window.wid)
        app.wait(timeout=STEP_TIMEOUT)
        if app.returncode != 0:
            raise AssertionError("the program ended with %d" % app.returncode)
        return output
    finally:
        if app.poll() is None:
            app.kill()
            app.wait()


def registry_has(wine, key):
    return subprocess.run(wine.command("reg", "query", key), env=wine.env,
                          capture_output=True, timeout=60).returncode == 0


def main():
    wine_loader, msi, version = sys.argv[1:]
    prefix = os.environ["WINEPREFIX"]
    wine = Wine(wine_loader, prefix)
    wine.env["WINEDLLOVERRIDES"] = "winemenubuilder.exe=d"  # no menu entries on this machine

    wine.run("msiexec", "/i", windows_path(msi), "/qn")
    shortcuts = start_menu_shortcuts(prefix)
    if len(shortcuts) != 1:
        raise AssertionError("Start-menu shortcuts: %r" % shortcuts)
    target = shortcut_target(shortcuts[0])
    print("shortcut %s -> %s" % (os.path.relpath(shortcuts[0], prefix), target))
    if not target.startswith("C:\\Program Files\\"):
        raise AssertionError("installed outside Program Files: " + target)
    exe = unix_path(prefix, target)
    folder = os.path.dirname(exe)
    if sorted(os.listdir(folder)) != sorted(INSTALLED_FILES):
        raise AssertionError("installed: %r" % sorted(os.listdir(folder)))
    xlscheck_exe = os.path.join(folder, "xlscheck.exe")
    shown = xlscheck(wine, xlscheck_exe, "--version").stdout.strip()
    if shown != "xlscheck " + version:
        raise AssertionError("xlscheck.exe --version says %r" % shown)

    output = use_program(wine, exe, xlscheck_exe, prefix)
    print("the program wrote %s" % os.path.relpath(output, prefix))
    completed = xlscheck(wine, xlscheck_exe, windows_path(output))
    if completed.returncode != 0:
        raise AssertionError("xlscheck.exe on the closed file: %s" % completed.stdout)
    wine.stop()

    wine.run("msiexec", "/x", windows_path(msi), "/qn")
    left = []
    if os.path.exists(folder):
        # The user's file stays where the program wrote it; nothing else.
        left += [n for n in os.listdir(folder) if os.path.join(folder, n) != output]
    left += start_menu_shortcuts(prefix)
    if registry_has(wine, "HKLM\\Software\\" + PRODUCT):
        left.append("HKLM\\Software\\" + PRODUCT)
    if left:
        raise AssertionError("left after uninstalling: %r" % left)
    print("installed, used and uninstalled; left only %s" % os.path.relpath(output, prefix))


if __name__ == "__main__":
    main()
