"""Drives the program on the virtual display that scripts/screenshots.sh
starts and saves the README's pictures, each cropped to its window.

    screenshots.py PROGRAM FOLDER

Run from a folder holding tests/window/e2e and tests/xlstest: the
end-to-end test's driver, reused here."""

import os
import subprocess
import sys

sys.path.insert(0, os.path.join("tests", "window", "e2e"))
import drive_xlsdemo as drive  # noqa: E402

GREETING = "Grüße €"  # beyond ASCII: the file's code page at work


def grab(wid, path):
    """Saves the window's picture without time stamps (an unchanged
    window gives the same file) and returns its bytes."""
    subprocess.run(["import", "-window", str(wid), "-strip",
                    "-define", "png:exclude-chunks=date,time", path],
                   check=True, timeout=drive.STEP_TIMEOUT)
    with open(path, "rb") as f:
        return f.read()


def colours(path):
    return int(subprocess.run(["identify", "-format", "%k", path], check=True,
                              capture_output=True, text=True,
                              timeout=drive.STEP_TIMEOUT).stdout)


def grab_settled(wid, path, least_colours):
    """Grabs the window until it shows text (at least `least_colours`
    colours: antialiased text has many) and two pictures in a row are the
    same: it has painted what it was given."""
    last = None

    def settled():
        nonlocal last
        picture = grab(wid, path)
        done = picture == last and colours(path) >= least_colours
        last = picture
        return done
    drive.wait_for("the window's picture to settle", settled)


def enter(window, output, kind, text, row, column):
    """Types a cell of `kind` (the data type's mnemonic) and adds it."""
    window.choose_type(kind)
    window.focus_input()
    window.replace_text(text)
    window.keys("alt+r")
    window.replace_text(str(row))
    window.focus_column()
    window.replace_text(str(column))
    window.press_and_wait_for_file("alt+a", output)


def close_and_wait(wid):
    """Closes a window as its close box does and waits for its process to
    end."""
    pid = int(drive.xdo("getwindowpid", wid))
    drive.close_window(wid)
    drive.wait_for("process %d to end" % pid,
                   lambda: not os.path.exists("/proc/%d" % pid))


def main():
    program, out = sys.argv[1:]
    drive.load_keymap([GREETING])
    # The controls found by their accessible names, as in the test.
    with drive.accessible.Desktop(os.environ["XDG_RUNTIME_DIR"]):
        drive_and_grab(program, out)


def drive_and_grab(program, out):
    """Enters the cells, grabs the window, hands the sheet to LibreOffice
    Calc and grabs its window."""
    folder = os.path.dirname(program)
    output = os.path.join(folder, "Demo.XLS")
    app = subprocess.Popen([program], cwd=folder)
    try:
        window = drive.Window(drive.wait_for("the window", drive.find_window),
                              drive.accessible.Controls(app.pid))
        window.focus()
        enter(window, output, "alt+s", "Total", 1, 1)
        enter(window, output, "alt+f", "1234.5", 1, 2)
        enter(window, output, "alt+d", "1/15/2024", 2, 1)
        enter(window, output, "alt+i", "42", 2, 2)
        enter(window, output, "alt+s", GREETING, 3, 1)
        window.focus_widths()
        window.replace_text("12;12;")
        before = drive.file_bytes(output)
        window.set_widths()
        drive.wait_for("the column widths", lambda: drive.file_bytes(output) != before)
        grab_settled(window.wid, os.path.join(out, "window.png"), 16)

        window.keys("alt+o")
        calc = drive.wait_for("LibreOffice Calc's window",
                              lambda: drive.find_window("Untitled 1 - LibreOffice Calc"))
        grab_settled(calc, os.path.join(out, "sheet.png"), 16)
        close_and_wait(calc)

        drive.close_window(window.wid)
        app.wait(timeout=drive.STEP_TIMEOUT)
    finally:
        if app.poll() is None:
            app.kill()
            app.wait()


if __name__ == "__main__":
    main()
