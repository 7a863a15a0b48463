#!/usr/bin/python3
"""The hand-off's document in Gnumeric: a date and a number fit the columns
they fit in Excel.

    check_gnumeric_fonts.py HANDOFF_PROBE [--root ROOT]

Writes a worksheet file with the date 2024/01/15 in a column 11 characters
wide and -70000 as "# ### ##0.00" in one 12 wide, hands it off with
HANDOFF_PROBE (the hand-off of "&Open Excel") to a stand-in `soffice` that
keeps the .xlsx document it is given, and has Gnumeric's ssconvert print
that document to PDF: inside ROOT (a Debian root with xlsdemo, gnumeric and
poppler-utils installed and this machine's /tmp mounted at /tmp), or here.

Gnumeric's window shows a number too wide for its column as "#####"; its
print shows the number running over the column's edge instead, which the
words' boxes (pdftotext -bbox) show. A left-aligned and a right-aligned
marker text in each column mark where its text may go. Printed again with
Carlito (Calibri's metric twin) hidden from fontconfig, both values must
run over, so that the check is known to see the fault.
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from xlstest import standin  # noqa: E402
from xlstest.records import (  # noqa: E402
    EOF, HEADER, LEFT, RIGHT, column_width, date, label, number)

TIMEOUT = 180
DATE_COLUMN, NUMBER_COLUMN = 1, 2
# Rows 1 to 4: each column's left and right marker; then the values.
SHEET = (HEADER + column_width(DATE_COLUMN, 11) + column_width(NUMBER_COLUMN, 12)
         + label(1, DATE_COLUMN, b"x", LEFT) + label(2, DATE_COLUMN, b"x", RIGHT)
         + label(3, NUMBER_COLUMN, b"x", LEFT) + label(4, NUMBER_COLUMN, b"x", RIGHT)
         + date(5, DATE_COLUMN, 45306.0) + number(6, NUMBER_COLUMN, -70000.0) + EOF)
# The values as Gnumeric prints them (its minus sign is U+2212).
SHOWN = {DATE_COLUMN: "2024/01/15", NUMBER_COLUMN: "\u2212 70 000.00"}

HIDE_CARLITO = """<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <include>/etc/fonts/fonts.conf</include>
  <selectfont><rejectfont><pattern>
    <patelt name="family"><string>Carlito</string></patelt>
  </pattern></rejectfont></selectfont>
</fontconfig>
"""

WORD = re.compile(r'<word xMin="([-\d.]+)" yMin="([-\d.]+)" xMax="([-\d.]+)" '
                  r'yMax="[-\d.]+">([^<]*)</word>')


def hand_off(probe, folder):
    """The document the hand-off gives the spreadsheet program."""
    path = os.path.join(folder, "Fonts.xls")
    with open(path, "wb") as f:
        f.write(SHEET)
    runtime = os.path.join(folder, "runtime")
    os.mkdir(runtime, 0o700)
    env = dict(os.environ, XDG_RUNTIME_DIR=runtime,
               **standin.install(os.path.join(folder, "standin")))
    subprocess.run([probe, path], env=env, check=True, timeout=TIMEOUT)
    return standin.handed(env["STANDIN_RECORD"], timeout=TIMEOUT)[1]


class Printer:
    """ssconvert and pdftotext, here or in a root that shares /tmp."""

    def __init__(self, root, folder):
        self.prefix = ["chroot", root] if root else []
        self.folder = folder

    def run(self, *command, fontconfig=None):
        env = ["PATH=/usr/bin:/bin", "LC_ALL=C.UTF-8", "HOME=" + self.folder,
               "GSETTINGS_BACKEND=memory"]
        if fontconfig:
            env.append("FONTCONFIG_FILE=" + fontconfig)
        return subprocess.run(self.prefix + ["env", "-i", *env, *command], check=True,
                              capture_output=True, text=True, timeout=TIMEOUT).stdout

    def lines(self, document, fontconfig=None):
        """The printed document's fonts and its lines of text, top to
        bottom, each as its text and its left and right edge (points)."""
        pdf = os.path.join(self.folder, "printed.pdf")
        self.run("ssconvert", "--export-type=Gnumeric_pdf:pdf_assistant", document, pdf,
                 fontconfig=fontconfig)
        fonts = self.run("pdffonts", pdf)
        rows = {}
        for x_min, y_min, x_max, text in WORD.findall(self.run("pdftotext", "-bbox", pdf, "-")):
            rows.setdefault(round(float(y_min), 1), []).append((float(x_min), float(x_max), text))
        lines = [(" ".join(w[2] for w in words), min(w[0] for w in words),
                  max(w[1] for w in words))
                 for _, words in sorted(rows.items())]
        return fonts, lines


def overflows(lines):
    """The values that run over their column, each with how far (points)."""
    if [text for text, _, _ in lines] != ["x"] * 4 + list(SHOWN.values()):
        raise AssertionError("printed lines %r" % [text for text, _, _ in lines])
    found = {}
    for index, column in enumerate(SHOWN):
        left, right = lines[2 * index][1], lines[2 * index + 1][2]
        text, start, end = lines[4 + index]
        over = max(left - start, end - right)
        print("  %-12s %5.1f pt wide, in a column with room for %5.1f pt"
              % (text, end - start, right - left))
        if over > 0.01:
            found[text] = round(over, 1)
    return found


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("probe")
    parser.add_argument("--root", help="print in this root (its /tmp is this /tmp)")
    options = parser.parse_args()
    with tempfile.TemporaryDirectory(prefix="gnumeric-fonts-", dir="/tmp") as folder:
        document = hand_off(os.path.abspath(options.probe), folder)
        printer = Printer(options.root, folder)
        hidden = os.path.join(folder, "hide-carlito.conf")
        with open(hidden, "w") as f:
            f.write(HIDE_CARLITO)

        print("Gnumeric, the fonts as installed:")
        fonts, lines = printer.lines(document)
        if "Carlito" not in fonts:
            raise AssertionError("Gnumeric printed without Carlito:\n" + fonts)
        wrong = overflows(lines)
        if wrong:
            raise AssertionError("running over their columns (points): %r" % wrong)

        print("Gnumeric, Carlito hidden (the fault, to show the check sees it):")
        fonts, lines = printer.lines(document, fontconfig=hidden)
        if "Carlito" in fonts:
            raise AssertionError("Carlito was not hidden:\n" + fonts)
        missed = set(SHOWN.values()) - set(overflows(lines))
        if missed:
            raise AssertionError("fit without Carlito, so the check shows nothing: %r"
                                 % sorted(missed))
    print("gnumeric: the date and the number fit their columns")
    return 0


if __name__ == "__main__":
    sys.exit(main())
