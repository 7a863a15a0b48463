#!/usr/bin/python3
"""Runs the built program on a virtual X display, types and clicks into it
with real X input (xdotool, through the XTEST extension) and checks the
bytes of the worksheet file it writes, and what "&Open Excel" hands on.

    drive_xlsdemo.py PROGRAM [--screenshot PNG]
    drive_xlsdemo.py PROGRAM --installed OUTPUT [--screenshot PNG]
    drive_xlsdemo.py PROGRAM.exe --wine WINE64 --excel-server SERVER.exe
                     --standin STANDIN.exe [--screenshot PNG]

The program is copied into a fresh folder first, since it writes Demo.XLS
next to itself. With --installed it runs where it is installed, from the
folder of OUTPUT, where its file is expected (an installed program's
default output file is in the user's folder). --screenshot also saves the
screen with the window just after start-up (needs ImageMagick's import).

On Linux every control clicked is found by its accessible name and role
through AT-SPI (accessible.py: a session bus and registry of the drive's
own) and clicked in the middle of the rectangle it reports, so that a
change of the window's layout changes no step. Under wine, which has no
AT-SPI bridge, each such step is taken with the window's accelerators and
focus order instead (Window's methods say which keys).

Without --installed and --wine the program runs a second time, copied into
a folder whose name is not UTF-8 and under a file-size limit that its
first cell reaches (SIGXFSZ at its default, as a shell's `ulimit -f` leaves
it): its file must be beside it, a cell past the limit and the end record
must be refused in words, and the window must stay open after the first
failed close and end at the second, the file keeping its whole records.

On Linux "&Open Excel" hands the sheet to a stand-in `soffice` on PATH,
which must receive `--calc -n` and a document holding the cells, formats,
alignments and widths written.

With --wine the Windows program runs under wine, in the prefix WINEPREFIX
names, and the same input must give the same bytes. Then "&Open Excel" is
pressed three times. With no "Excel.Application" registered, our own
takes the calls: first with no program for .xlsx, where the error report
must say so (its text is read through the clipboard, where a Windows
message box copies itself on Ctrl+C); then with STANDIN.exe registered as
the default program for .xlsx, which must be given one read-only
rendition in %LOCALAPPDATA%\\xlsdemo, named with its size, holding the
file's cells. Last with SERVER.exe, the fake spreadsheet program as a
local COM server, registered as "Excel.Application": it must receive the
eight calls with the file's full path, no rendition may be written, and
the file must be complete by then. Then once more with SERVER.exe
refusing the file as Excel's File Block settings do: the calls must go
on with one new read-only rendition, of its size, holding the cells.
"""

import argparse
import ctypes
import os
import re
import resource
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
import accessible  # noqa: E402
from wait import STEP_TIMEOUT, wait_for  # noqa: E402
from xlstest import standin  # noqa: E402
from xlstest.records import (  # noqa: E402
    EOF, HEADER, LEFT, RIGHT, column_width as colwidth, date, integer, label, number,
    width_units)
from xlstest.xlsx import Xlsx, excel_pixels  # noqa: E402

TITLE = "XLS file demo"
ERROR_TITLE = "xlsdemo"  # the error report's caption: the program's name
# The text typed with characters beyond ASCII, on keys of their own.
GREETING = "Grüße €"
# The fake spreadsheet program as a local server (tests/handoff).
FAKE_EXCEL_CLSID = "{6B0C2B5E-0D2F-4C5A-9B7E-3D1A2F4E5C61}"


# --- Driving the window ----------------------------------------------

def xdo(*args):
    return subprocess.run(["xdotool", *map(str, args)], check=True,
                          capture_output=True, text=True,
                          timeout=STEP_TIMEOUT).stdout.strip()


def find_window(title=TITLE):
    found = subprocess.run(
        ["xdotool", "search", "--onlyvisible", "--name", "^%s$" % title],
        capture_output=True, text=True, timeout=STEP_TIMEOUT).stdout.split()
    return found[0] if found else None


# Two presses closer in place than the double-click distance (Qt's 5
# pixels, Windows' 4) and in time than the double-click interval make a
# double click, whose second press clicks nothing. A click on the spot of
# the click before lands this far to its right instead, still inside every
# target clicked, so no double click comes of it however soon it follows.
DOUBLE_CLICK_SHIFT = 9


# The controls the drive clicks: accessible name and role.
INPUT_LABEL = ("Input", "label")
COL_LABEL = ("Col", "label")
WIDTH_LABEL = ("Cols width (in char, separated by semicolon)", "label")
ADD_BUTTON = ("Add to cell", "push button")
CLOSE_BUTTON = ("Close XLS file", "push button")
WIDTH_BUTTON = ("Set cols width", "push button")


class Window:
    """The program's window, driven as a user does. With `controls` (the
    program's controls through AT-SPI, on Linux) a control is clicked in
    the middle of the rectangle it reports under its accessible name;
    without (wine has no AT-SPI bridge), the same step is taken with the
    window's accelerators and focus order."""

    def __init__(self, wid, controls=None):
        self.wid = wid
        self.controls = controls
        self.last_click = None  # the point of the last click
        self.type_key = "alt+s"  # the data type chosen, by its letter

    def focus(self):
        # No window manager runs on the virtual display: give the window
        # the input focus directly.
        xdo("windowfocus", "--sync", self.wid)
        wait_for("the window's focus", lambda: xdo("getwindowfocus") == self.wid)

    def keys(self, *keys):
        xdo("key", "--delay", 30, *keys)

    def type(self, text):
        # Every character is on the display's keyboard map (see
        # load_keymap), so xdotool presses a key that is there for good
        # instead of remapping a spare one for a moment.
        xdo("type", "--delay", 30, text)

    def field_text(self):
        """The text of the field that has the focus, copied through the
        clipboard. The clipboard is emptied first, so the first text to
        appear there is this copy, made after every key sent before."""
        clear_clipboard()
        self.keys("ctrl+a", "ctrl+c")
        return wait_for("the field's text on the clipboard",
                        lambda: clipboard_text().replace("\r\n", "\n"))

    def click(self, control):
        """Left click in the middle of `control` (name, role)."""
        left, top, width, height = self.controls.rectangle(*control)
        x, y = left + width // 2, top + height // 2
        if self.last_click == (x, y):
            x += DOUBLE_CLICK_SHIFT
        # One command, so the press follows the move. (No --sync: it hangs
        # when the pointer is already there.)
        xdo("mousemove", x, y, "click", 1)
        self.last_click = (x, y)

    def choose_type(self, key):
        """Chooses the data type by its letter (alt+s, alt+i, alt+f,
        alt+d); the focus goes to its item."""
        self.keys(key)
        self.type_key = key

    def focus_input(self):
        """The focus into the input field: a click on its label; by keys,
        the chosen type's letter (the focus to its item, nothing else
        changes) and Shift+Tab, the field before it in the focus order."""
        if self.controls:
            self.click(INPUT_LABEL)
        else:
            self.keys(self.type_key, "shift+Tab")

    def focus_column(self):
        """The focus into the column: a click on its label; by keys, Alt+R
        (the row) and Tab, the column after it in the focus order."""
        if self.controls:
            self.click(COL_LABEL)
        else:
            self.keys("alt+r", "Tab")

    def focus_widths(self):
        """The focus into the column widths: a click on their label; by
        keys, Alt+W."""
        if self.controls:
            self.click(WIDTH_LABEL)
        else:
            self.keys("alt+w")

    def add_cell(self):
        """Clicks "Add to cell", which takes the focus from the field
        before; by keys, Tab (the focus leaves the field) and Alt+A."""
        if self.controls:
            self.click(ADD_BUTTON)
        else:
            self.keys("Tab", "alt+a")

    def set_widths(self):
        """Clicks "Set cols width"; by keys, Alt+W (the widths), Tab (the
        button after them) and Space."""
        if self.controls:
            self.click(WIDTH_BUTTON)
        else:
            self.keys("alt+w", "Tab", "space")

    def close_file(self):
        """Clicks "Close XLS file"; by keys, Alt+C (which, with a file open,
        closes it)."""
        if self.controls:
            self.click(CLOSE_BUTTON)
        else:
            self.keys("alt+c")

    def replace_text(self, text):
        """Types `text` over the focused field's and checks that the field
        holds it."""
        self.keys("ctrl+a")
        self.type(text)
        read = self.field_text()
        if read != text:
            raise AssertionError("the field reads %r, typed %r" % (read, text))

    def press_and_wait_for_file(self, keys, path):
        """Presses `keys` (a button's mnemonic clicks it a moment later)
        and waits until the file at `path` changes, so that no later key
        reaches the program before the click."""
        before = file_bytes(path)
        self.keys(keys)
        wait_for("%s to change %s" % (keys, path),
                 lambda: file_bytes(path) != before)


def close_window(wid):
    """Asks the window to close, as a window manager's close box does."""
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int,
                               ctypes.c_long, ctypes.c_void_p]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                    ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                    ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5),
                    ("pad", ctypes.c_long * 12)]  # to the size of an XEvent

    display = x11.XOpenDisplay(None)
    if not display:
        raise AssertionError("cannot open the display")
    try:
        event = ClientMessage()
        event.type = 33  # ClientMessage
        event.window = int(wid)
        event.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
        event.format = 32
        event.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
        event.data[1] = 0  # CurrentTime
        x11.XSendEvent(display, int(wid), 0, 0, ctypes.byref(event))
        x11.XFlush(display)
    finally:
        x11.XCloseDisplay(display)


def file_bytes(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError:
        return None


def wait_for_file(path, expected):
    def complete():
        return file_bytes(path) == expected
    try:
        wait_for("%d bytes in %s" % (len(expected), path), complete)
    except AssertionError:
        actual = open(path, "rb").read() if os.path.exists(path) else b""
        raise AssertionError("%s differs:\n expected %s\n actual   %s"
                             % (path, expected.hex(), actual.hex()))


def check_handed_document(cells, widths):
    """The stand-in got `--calc -n DOCUMENT`, a private copy whose cells
    (value, number format, alignment) and column widths (characters) are
    those written."""
    args, handed = standin.handed(os.environ["STANDIN_RECORD"], timeout=STEP_TIMEOUT)
    private = os.path.join(os.environ["XDG_RUNTIME_DIR"], "xlsdemo")
    if (args[:2] != ["--calc", "-n"] or len(args) != 3
            or os.path.dirname(args[2]) != private):
        raise AssertionError("soffice started with %r" % args)
    document = Xlsx(handed)
    if document.cells != cells:
        raise AssertionError("handed cells %r, expected %r" % (document.cells, cells))
    for column, width in widths.items():
        got = document.widths.get(column)
        if got is None or excel_pixels(round(got[0] * 256)) != excel_pixels(width_units(width)):
            raise AssertionError("column %d handed as %r, written as %d characters"
                                 % (column, got, width))


class Wine:
    """The wine installation and prefix the Windows program runs in."""

    def __init__(self, loader, prefix):
        self.loader = loader
        server = os.path.join(os.path.dirname(loader), "wineserver64")
        self.server = server if os.path.exists(server) else "wineserver"
        self.env = dict(os.environ, WINEPREFIX=prefix, WINEDEBUG="-all")

    def command(self, program, *args):
        return [self.loader, program, *args]

    def run(self, *args):
        subprocess.run(self.command(*args), env=self.env, check=True,
                       capture_output=True, timeout=60)

    def stop(self):
        """Ends every process of the prefix, so that the next one starts
        on this display."""
        subprocess.run([self.server, "-k"], env=self.env, timeout=60)
        subprocess.run([self.server, "-w"], env=self.env, timeout=60)

    def register_excel(self, server, journal, folder, file_block=None):
        """Registers `server` as "Excel.Application", started as COM starts
        Excel: a local server, which writes its journal when it ends; with
        `file_block` ("code" or "exception") its Open refuses worksheet
        files as Excel's File Block settings do."""
        def quoted(text):
            return '"%s"' % text.replace("\\", "\\\\").replace('"', '\\"')
        command = '"%s" "%s"' % (windows_path(server), windows_path(journal))
        if file_block:
            command += " --file-block=" + file_block
        key = "HKEY_CLASSES_ROOT\\CLSID\\" + FAKE_EXCEL_CLSID
        lines = ["REGEDIT4", "",
                 "[HKEY_CLASSES_ROOT\\Excel.Application\\CLSID]",
                 "@=" + quoted(FAKE_EXCEL_CLSID), "",
                 "[%s]" % key, "@=" + quoted("Fake Excel (local server)"), "",
                 "[%s\\LocalServer32]" % key, "@=" + quoted(command), ""]
        reg = os.path.join(folder, "excel.reg")
        with open(reg, "w") as f:
            f.write("\r\n".join(lines))
        self.run("reg", "import", windows_path(reg))

    def register_xlsx_program(self, program, folder):
        """Registers `program` as the default program for .xlsx documents,
        under HKEY_CLASSES_ROOT (wine reads no per-user choice)."""
        command = '"%s" "%%1"' % windows_path(program)
        lines = ["REGEDIT4", "",
                 "[HKEY_CLASSES_ROOT\\.xlsx]", '@="XlsDemo.StandIn"', "",
                 "[HKEY_CLASSES_ROOT\\XlsDemo.StandIn\\shell\\open\\command]",
                 "@=" + '"%s"' % command.replace("\\", "\\\\").replace('"', '\\"'), ""]
        reg = os.path.join(folder, "standin.reg")
        with open(reg, "w") as f:
            f.write("\r\n".join(lines))
        self.run("reg", "import", windows_path(reg))

    def local_app_data(self):
        """The prefix's %LOCALAPPDATA% as a Linux path."""
        users = os.path.join(self.env["WINEPREFIX"], "drive_c", "users")
        user = next(name for name in os.listdir(users) if name != "Public")
        return os.path.join(users, user, "AppData", "Local")

    def unregister_excel(self):
        subprocess.run(self.command("reg", "delete",
                                    "HKEY_CLASSES_ROOT\\Excel.Application",
                                    "/f"),
                       env=self.env, capture_output=True, timeout=60)


def windows_path(path):
    """The path as a Windows program sees it (wine maps / to Z:)."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def clear_clipboard():
    """Leaves the clipboard without an owner, hence empty."""
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong,
                                       ctypes.c_ulong, ctypes.c_ulong]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(None)
    if not display:
        raise AssertionError("cannot open the display")
    try:
        clipboard = x11.XInternAtom(display, b"CLIPBOARD", 0)
        x11.XSetSelectionOwner(display, clipboard, 0, 0)  # None, CurrentTime
        x11.XSync(display, 0)
    finally:
        x11.XCloseDisplay(display)


def load_keymap(texts):
    """Puts every character of `texts` missing from the display's keyboard
    map on a key of its own, before any program starts. Without this,
    xdotool remaps a spare key for each such character and restores the
    map at once; a program that reads the key after the restore (a slow or
    busy one) gets nothing. The display must keep its map between clients
    (Xvfb -noreset)."""
    display = os.environ["DISPLAY"]
    keymap = subprocess.run(["xkbcomp", "-w0", "-xkb", display, "-"], check=True,
                            capture_output=True, text=True,
                            timeout=STEP_TIMEOUT).stdout
    bound = set(re.findall(r"key <(\w+)>\s*\{", keymap))
    spare = [name for name in re.findall(r"<(\w+)> = \d+;", keymap)
             if name not in bound]
    missing = sorted({c for c in "".join(texts) if ord(c) > 0x7E})
    if len(missing) > len(spare):
        raise AssertionError("no key left for %r" % missing[len(spare):])
    # A character's keysym: its code below 0x100, else the Unicode keysym.
    keys = "".join("    key <%s> { [ 0x%x ] };\n"
                   % (name, ord(c) if ord(c) < 0x100 else 0x1000000 | ord(c))
                   for name, c in zip(spare, missing))
    symbols = re.search(r"xkb_symbols[^{]*\{", keymap).end()
    end = keymap.index("\n};", symbols)
    subprocess.run(["xkbcomp", "-w0", "-", display], check=True,
                   input=keymap[:end] + "\n" + keys + keymap[end:], text=True,
                   capture_output=True, timeout=STEP_TIMEOUT)


def clipboard_text():
    return subprocess.run(["xclip", "-selection", "clipboard", "-o"],
                          capture_output=True, text=True,
                          timeout=STEP_TIMEOUT).stdout


def find_error_report():
    """The error report's window. xdotool's search by name misses Qt's
    message box on X11, so the names of the visible windows are read."""
    found = find_window(ERROR_TITLE)
    if found:
        return found
    windows = subprocess.run(["xdotool", "search", "--onlyvisible", "--class", "."],
                             capture_output=True, text=True,
                             timeout=STEP_TIMEOUT).stdout.split()
    for wid in windows:
        name = subprocess.run(["xdotool", "getwindowname", wid], capture_output=True,
                              text=True, timeout=STEP_TIMEOUT).stdout
        if name == ERROR_TITLE + "\n":
            return wid
    return None


def expect_error_report(text=None):
    """The error report is shown, with `text` if given; closes it with
    Enter. Its text is read on Windows only, where Qt's message box copies
    its caption, text and buttons on Ctrl+C."""
    box = Window(wait_for("the error report", find_error_report))
    box.focus()
    if text is not None:
        check_error_report_text(box, text)
    box.keys("Return")
    wait_for("the error report to close", lambda: find_error_report() is None)


def check_error_report_text(box, text):
    expected = ("---------------------------\n%s\n"
                "---------------------------\n%s\n"
                % (ERROR_TITLE, text))
    copied = ""

    def copies():
        nonlocal copied
        box.keys("ctrl+c")
        copied = clipboard_text().replace("\r\n", "\n")
        return copied.startswith(expected)
    try:
        wait_for("the error report's text", copies)
    except AssertionError:
        raise AssertionError("the error report reads\n%s\nexpected\n%s"
                             % (copied, expected))


def wait_for_journal(path):
    deadline = time.monotonic() + 90  # the server gives up after a minute
    while not os.path.exists(path):
        if time.monotonic() > deadline:
            raise AssertionError("the fake Excel wrote no journal")
        time.sleep(0.2)
    with open(path, encoding="utf-8") as f:
        return f.read()


def expect_in_order(journal, entries):
    at = 0
    for entry in entries:
        found = journal.find(entry, at)
        if found < 0:
            raise AssertionError("%r missing from the journal:\n%s"
                                 % (entry, journal))
        at = found + len(entry)


def windows_recorded(record):
    """The arguments the stand-in recorded (after its process id), once
    it has written them all: UTF-16, each ended by a null character."""
    def arguments():
        try:
            with open(record, "rb") as f:
                text = f.read().decode("utf-16-le")
        except (OSError, UnicodeDecodeError):
            return None
        parts = text.split("\0")
        return parts[1:-1] if len(parts) > 2 and parts[-2].endswith(".xlsx") else None
    return wait_for("the stand-in's arguments", arguments)


def check_windows_rendition(wine, record, cells):
    """The stand-in got one argument: a rendition in %LOCALAPPDATA%\\xlsdemo,
    named sheet-XXXXXX-<size>.xlsx, read-only, of that size, holding
    `cells`; returns the folder's entries."""
    args = windows_recorded(record)
    match = len(args) == 1 and re.fullmatch(
        r"C:\\users\\[^\\]+\\AppData\\Local\\xlsdemo\\(sheet-[A-Za-z0-9]{6}-(\d+)\.xlsx)",
        args[0], re.IGNORECASE)
    if not match:
        raise AssertionError("the stand-in was started with %r" % args)
    folder = os.path.join(wine.local_app_data(), "xlsdemo")
    path = os.path.join(folder, match.group(1))
    info = os.stat(path)
    if info.st_size != int(match.group(2)) or info.st_mode & 0o222:
        raise AssertionError("the rendition is %o, %d bytes" % (info.st_mode, info.st_size))
    document = Xlsx(path)
    if document.cells != cells:
        raise AssertionError("handed cells %r, expected %r" % (document.cells, cells))
    return sorted(os.listdir(folder))


def hand_off_under_wine(window, wine, server, standin_program, output, complete):
    """Alt+O without "Excel.Application" registered, with no program and
    with `standin_program` for .xlsx, then with it registered; each time the file
    is open (with `complete` minus its end record) beforehand."""
    folder = os.path.dirname(output)
    wine.unregister_excel()
    window.keys("alt+o")
    # Our own "Excel.Application" takes over; the prefix has no
    # spreadsheet program for it to start. (The report adds no period
    # after a closing parenthesis.)
    expect_error_report("No spreadsheet program was found (no default "
                        "application for spreadsheets, and LibreOffice is "
                        "not installed)")
    wait_for_file(output, complete)

    wine.register_xlsx_program(standin_program, folder)
    window.focus()
    window.press_and_wait_for_file("alt+a", output)
    window.keys("alt+o")
    renditions = check_windows_rendition(
        wine, os.path.join(folder, "standin.record"),
        {(255, 3): ("World", "General", "right")})
    wait_for_file(output, complete)

    journal = os.path.join(folder, "excel.journal")
    wine.register_excel(server, journal, folder)
    window.focus()
    window.press_and_wait_for_file("alt+a", output)
    window.keys("alt+o")
    text = wait_for_journal(journal)
    expect_in_order(text, [
        "invoke application.Workbooks", "invoke workbooks.Add",
        "invoke application.Workbooks",
        "invoke workbooks.Open lcid=0000 flags=1 args=[VT_BSTR:%s]"
        % windows_path(output),
        "invoke new workbook.Sheets", "invoke opened workbook.Sheets",
        "invoke sheet Demo.Move lcid=0000 flags=1 "
        "args=[VT_DISPATCH:sheet Sheet1]",
        "release opened workbook", "invoke application.Visible",
        "instances 1, alive 0, visible yes\n",
        "file at Open: %s\n" % complete.hex().upper()])
    wait_for_file(output, complete)
    now = sorted(os.listdir(os.path.join(wine.local_app_data(), "xlsdemo")))
    if now != renditions:
        raise AssertionError("with Excel registered, renditions %r became %r" % (renditions, now))

    hand_off_to_blocking_excel(window, wine, server, output, complete)


def hand_off_to_blocking_excel(window, wine, server, output, complete):
    """Alt+O with the fake Excel refusing the worksheet file as Excel's
    File Block settings do: it must be given the file, then one new
    read-only rendition in %LOCALAPPDATA%\\xlsdemo, named with its size and
    holding the file's cells, and the rest of the calls with that; the
    file stays complete."""
    folder = os.path.dirname(output)
    local = os.path.join(wine.local_app_data(), "xlsdemo")
    before = set(os.listdir(local))
    journal = os.path.join(folder, "blocking-excel.journal")
    wine.register_excel(server, journal, folder, file_block="exception")
    window.focus()
    window.press_and_wait_for_file("alt+a", output)
    window.keys("alt+o")
    text = wait_for_journal(journal)
    new = sorted(set(os.listdir(local)) - before)
    if len(new) != 1:
        raise AssertionError("with Excel blocking the file, new renditions %r" % new)
    match = re.fullmatch(r"sheet-[A-Za-z0-9]{6}-(\d+)\.xlsx", new[0])
    path = os.path.join(local, new[0])
    info = os.stat(path)
    if not match or info.st_size != int(match.group(1)) or info.st_mode & 0o222:
        raise AssertionError("the rendition %s is %o, %d bytes"
                             % (new[0], info.st_mode, info.st_size))
    expect_in_order(text, [
        "invoke application.Workbooks", "invoke workbooks.Add",
        "invoke application.Workbooks",
        "invoke workbooks.Open lcid=0000 flags=1 args=[VT_BSTR:%s]"
        % windows_path(output),
        "refused: file type blocked",
        "invoke workbooks.Open lcid=0000 flags=1 args=[VT_BSTR:",
        "\\xlsdemo\\%s]" % new[0],
        "invoke new workbook.Sheets", "invoke opened workbook.Sheets",
        "invoke sheet Demo.Move lcid=0000 flags=1 "
        "args=[VT_DISPATCH:sheet Sheet1]",
        "release opened workbook", "invoke application.Visible",
        "instances 1, alive 0, visible yes\n",
        "file at Open: %s\n" % complete.hex().upper()])
    cells = {(255, 3): ("World", "General", "right")}
    document = Xlsx(path)
    if document.cells != cells:
        raise AssertionError("handed cells %r, expected %r" % (document.cells, cells))
    wait_for_file(output, complete)
    wine.unregister_excel()


def hand_off_to_soffice(window, output):
    """A new file with the widths, a text, a float and a date, handed on
    with Alt+O; returns what the file holds once a cell is added again."""
    window.press_and_wait_for_file("alt+a", output)
    wait_for_file(output, HEADER + label(255, 3, b"World", RIGHT))
    window.focus_widths()
    window.replace_text("20;12;9;5;")
    window.set_widths()
    window.focus_input()
    window.replace_text(GREETING)
    window.keys("alt+r")
    window.replace_text("1")
    window.focus_column()
    window.replace_text("2")
    window.press_and_wait_for_file("alt+a", output)
    window.choose_type("alt+f")
    window.focus_input()
    window.replace_text("1234.5")
    window.keys("alt+r")
    window.replace_text("2")
    window.focus_column()
    window.replace_text("1")
    window.press_and_wait_for_file("alt+a", output)
    window.choose_type("alt+d")
    window.focus_input()
    window.replace_text("1/15/2024")
    window.keys("alt+r")
    window.replace_text("3")
    window.press_and_wait_for_file("alt+a", output)
    window.keys("alt+o")
    wait_for_file(output, HEADER + label(255, 3, b"World", RIGHT)
                  + colwidth(1, 20) + colwidth(2, 12) + colwidth(3, 9)
                  + colwidth(4, 5)
                  + label(1, 2, GREETING.encode("cp1252"), RIGHT)
                  + number(2, 1, 1234.5) + date(3, 1, 45306.0) + EOF)
    check_handed_document({
        (255, 3): ("World", "General", "right"),
        (1, 2): (GREETING, "General", "right"),
        (2, 1): (1234.5, "# ### ##0.00", "right"),
        (3, 1): (45306.0, "yyyy/mm/dd", "left"),
    }, {1: 20, 2: 12, 3: 9, 4: 5})

    window.press_and_wait_for_file("alt+a", output)
    wait_for_file(output, HEADER + date(3, 1, 45306.0))
    return HEADER + date(3, 1, 45306.0)


def drive_at_the_file_size_limit(program):
    """The second run (see the module's text)."""
    whole = HEADER + label(1, 1, b"edInp", LEFT)

    def limit_file_size():
        resource.setrlimit(resource.RLIMIT_FSIZE, (len(whole), len(whole)))

    with tempfile.TemporaryDirectory(prefix="xlsdemo-e2e-limit-") as root:
        folder = os.path.join(os.fsencode(root), b"bin\xff")
        os.mkdir(folder)
        copy = os.path.join(folder, b"xlsdemo")
        shutil.copy2(program, copy)
        output = os.path.join(folder, b"Demo.XLS")
        app = subprocess.Popen([copy], cwd=folder, preexec_fn=limit_file_size)
        try:
            window = Window(wait_for("the window", find_window))
            window.focus()
            window.press_and_wait_for_file("a", output)
            wait_for_file(output, whole)
            # The next cell does not fit: the program lives and says so
            # (its words are the widget tests' to check).
            window.keys("alt+a")
            expect_error_report()
            # Nor does the end record: the first close is refused, and
            # the second (the report again) ends the program.
            close_window(window.wid)
            expect_error_report()
            wait_for_file(output, whole)
            close_window(window.wid)
            expect_error_report()
            app.wait(timeout=STEP_TIMEOUT)
            if app.returncode != 0:
                raise AssertionError("the program ended with %d" % app.returncode)
            if file_bytes(output) != whole:
                raise AssertionError("the file holds %s" % file_bytes(output).hex())
        finally:
            if app.poll() is None:
                app.kill()
                app.wait()


def painted(screenshot):
    """Saves the screen; true once it shows text (a bare window or screen
    has a handful of colours, antialiased text many)."""
    subprocess.run(["import", "-window", "root", screenshot], check=True,
                   timeout=STEP_TIMEOUT)
    colours = subprocess.run(["identify", "-format", "%k", screenshot],
                             check=True, capture_output=True, text=True,
                             timeout=STEP_TIMEOUT).stdout
    return int(colours) > 16


def drive(program, output, screenshot, wine=None, excel_server=None, standin_program=None,
          limit_run=False):
    folder = os.path.dirname(output)
    load_keymap([GREETING])
    if wine:
        wine.stop()
        # The stand-in, started by the program, records into the folder.
        wine.env.update(XLSDEMO_RECORD=windows_path(os.path.join(folder, "standin.record")),
                        XLSDEMO_RECORDED="xlsdemo-e2e-recorded")
        app = subprocess.Popen(wine.command(program), cwd=folder, env=wine.env)
    else:
        app = subprocess.Popen([program], cwd=folder)
    try:
        controls = None if wine else accessible.Controls(app.pid)
        window = Window(wait_for("the window", find_window), controls)
        window.focus()
        if screenshot:
            wait_for("the window painted", lambda: painted(screenshot))

        # The focus starts on "&Add to cell", where A alone clicks it.
        window.press_and_wait_for_file("a", output)

        # A text cell: the label "Input" puts the focus into the input.
        window.focus_input()
        window.replace_text("Hello")
        window.press_and_wait_for_file("alt+a", output)

        # An integer in row 2, column 3.
        window.choose_type("alt+i")
        window.focus_input()
        window.replace_text("1234")
        window.keys("alt+r")
        window.replace_text("2")
        window.focus_column()
        window.replace_text("3")
        window.press_and_wait_for_file("alt+a", output)

        # A float and a date in the same cell (the C locale: "." and M/D/Y).
        window.choose_type("alt+f")
        window.focus_input()
        window.replace_text("1.5")
        window.press_and_wait_for_file("alt+a", output)
        window.choose_type("alt+d")
        window.focus_input()
        window.replace_text("1/15/2024")
        window.press_and_wait_for_file("alt+a", output)

        # Back to text, which keeps the alignment the date chose (right);
        # row 300 is clamped to 255 when the click on "Add to cell" (or
        # Tab) takes the focus away.
        window.choose_type("alt+s")
        window.focus_input()
        window.replace_text("World")
        window.keys("alt+r")
        window.replace_text("300")
        window.add_cell()

        window.set_widths()
        window.close_file()
        wait_for_file(output, HEADER
                      + label(1, 1, b"edInp", LEFT)
                      + label(1, 1, b"Hello", LEFT)
                      + integer(2, 3, 1234)
                      + number(2, 3, 1.5)
                      + date(2, 3, 45306.0)
                      + label(255, 3, b"World", RIGHT)
                      + colwidth(1, 9) + colwidth(2, 9) + colwidth(3, 9)
                      + colwidth(4, 5)
                      + EOF)

        if wine:
            window.press_and_wait_for_file("alt+a", output)
            opened = HEADER + label(255, 3, b"World", RIGHT)
            wait_for_file(output, opened)
            hand_off_under_wine(window, wine, excel_server, standin_program, output, opened + EOF)
            window.focus()
            window.press_and_wait_for_file("alt+a", output)
            wait_for_file(output, opened)
        else:
            opened = hand_off_to_soffice(window, output)

        # Closing the window with a file open leaves a complete file.
        close_window(window.wid)
        app.wait(timeout=STEP_TIMEOUT)
        wait_for_file(output, opened + EOF)
        if app.returncode != 0:
            raise AssertionError("the program ended with %d" % app.returncode)
    finally:
        if app.poll() is None:
            app.kill()
            app.wait()
        if wine:
            wine.stop()
    if limit_run:
        drive_at_the_file_size_limit(program)


def parse(args):
    parser = argparse.ArgumentParser()
    parser.add_argument("program")
    parser.add_argument("--screenshot")
    parser.add_argument("--installed", metavar="OUTPUT",
                        help="run PROGRAM where it is; its file is OUTPUT")
    parser.add_argument("--wine", help="wine64 loader: run PROGRAM under wine")
    parser.add_argument("--excel-server", help="the fake Excel local server")
    parser.add_argument("--standin", help="the stand-in program for .xlsx (Windows)")
    parser.add_argument("--inside", action="store_true", help=argparse.SUPPRESS)
    parser.add_argument("--output", help=argparse.SUPPRESS)
    parser.add_argument("--limit-run", action="store_true", help=argparse.SUPPRESS)
    return parser.parse_args(args)


def main():
    options = parse(sys.argv[1:])
    if options.wine and not (options.excel_server and options.standin
                             and "WINEPREFIX" in os.environ):
        sys.exit("--wine needs --excel-server, --standin and WINEPREFIX")
    if options.inside:
        if options.wine:
            drive(options.program, options.output, options.screenshot,
                  Wine(options.wine, os.environ["WINEPREFIX"]), options.excel_server,
                  options.standin)
        else:
            with accessible.Desktop(os.environ["XDG_RUNTIME_DIR"]):
                drive(options.program, options.output, options.screenshot,
                      limit_run=options.limit_run)
        print("e2e: the file is as typed, the hand-off as written")
        return 0

    if options.installed:
        return run_on_xvfb(options, options.program,
                           os.path.abspath(options.installed))
    with tempfile.TemporaryDirectory(prefix="xlsdemo-e2e-") as folder:
        program = os.path.join(folder, os.path.basename(options.program))
        shutil.copy2(options.program, program)
        return run_on_xvfb(options, program, os.path.join(folder, "Demo.XLS"),
                           limit_run=not options.wine)


def run_on_xvfb(options, program, output, limit_run=False):
    """Runs the drive on a virtual X display, with a stand-in `soffice` on
    PATH, a runtime folder and a desktop of its own for the hand-off."""
    with tempfile.TemporaryDirectory(prefix="xlsdemo-e2e-env-") as folder:
        env = dict(os.environ)
        env.pop("QT_QPA_PLATFORM", None)  # the real X11 platform here
        env["LC_ALL"] = "C.UTF-8"
        env.update(standin.install(folder))
        env["XDG_RUNTIME_DIR"] = os.path.join(folder, "runtime")
        os.mkdir(env["XDG_RUNTIME_DIR"], 0o700)
        # -noreset: the display keeps the keyboard map the drive loads
        # while no client is connected.
        command = ["xvfb-run", "-a", "-s", "-noreset -screen 0 800x600x24",
                   sys.executable, os.path.abspath(__file__), "--inside",
                   program, "--output", output]
        if options.screenshot:
            command += ["--screenshot", os.path.abspath(options.screenshot)]
        if limit_run:
            command.append("--limit-run")
        if options.wine:
            command += ["--wine", options.wine,
                        "--excel-server", os.path.abspath(options.excel_server),
                        "--standin", os.path.abspath(options.standin)]
        return subprocess.run(command, env=env, timeout=300).returncode


if __name__ == "__main__":
    sys.exit(main())
