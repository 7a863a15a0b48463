"""xlscheck --xlsx on files of another program's records of the sheet's
look, one file per kind built from the published layout (records.py),
each conversion read back by openpyxl; one file of every kind read by
LibreOffice and by Gnumeric's ssconvert as independent readers.

    python3 check_sheet_look.py XLSCHECK
"""
import datetime
import gzip
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from xlstest import libreoffice  # noqa: E402
from xlstest.records import (  # noqa: E402
    BORDER_BOTTOM, BORDER_LEFT, EOF, FILL, LookId, area_tokens, array, biff2_bof, columndefault,
    date, date1904, defaultrowheight, defcolwidth, delta, dimensions, font, fontcolor, footer,
    format_record, formula, header, margin, name, note, number, page_breaks, pane,
    row_record, selection, styled_number, switch, tableop, window1, window2, word, xf, FORMATS)

import openpyxl  # noqa: E402

XLSCHECK = sys.argv.pop(1) if __name__ == "__main__" else None


def worksheet(*records):
    return (biff2_bof() + dimensions() + b"".join(format_record(f) for f in FORMATS)
            + b"".join(records) + EOF)


ARIAL, COURIER = font(b"Arial", 200, bold=True), font(b"Courier New", 240, italic=True,
                                                          underline=True, strikeout=True)
STYLED = [ARIAL, fontcolor(2), COURIER, xf(), xf(1),
          styled_number(1, 1, 1.5),
          styled_number(2, 1, 2.5, font=1, borders=BORDER_LEFT | BORDER_BOTTOM, shaded=True),
          styled_number(3, 1, 3.5, align=FILL, locked=False, hidden=True),
          switch(LookId.PROTECT)]
ROWS_COLUMNS = [row_record(2, 600), row_record(3, None, align=3), defaultrowheight(300),
                defcolwidth(12), columndefault(3, 4, align=2), number(1, 1, 1.0)]
VIEW = [window1(100, 200, 9000, 6000), window2(grid=False, headings=False, zeros=False,
                                               frozen=True, top_row=1),
        pane(1, 2, 3, 2, 0), selection(4, 3, [(4, 5, 3, 3)], pane_index=0), number(1, 1, 0.0)]
PAGE = [header(b"&LLeft&C&\"Arial\"Page &P of &N"), footer(b"&R&D"),
        margin(LookId.LEFTMARGIN, 1.25), margin(LookId.TOPMARGIN, 0.5),
        switch(LookId.PRINTHEADERS), switch(LookId.PRINTGRIDLINES),
        page_breaks(LookId.HORIZONTALPAGEBREAKS, [5, 10]),
        page_breaks(LookId.VERTICALPAGEBREAKS, [3]), number(1, 1, 1.0)]
NAMES = [name(b"Data", area_tokens(1, 2, 1, 2)), name(b"\x06", area_tokens(1, 3, 1, 1)),
         name(b"Hidden", bytes([0x1E, 7, 0]), hidden=True), number(1, 1, 1.0),
         # =SUM(Data): tName of the first name (index, 5 unused bytes), tFuncVar SUM
         formula(1, 2, 1.0, tokens=bytes([0x23, 1, 0, 0, 0, 0, 0, 0, 0x22, 1, 4]))]
PROTECTION = [switch(LookId.PROTECT), word(LookId.PASSWORD, 0xCBEB),
              switch(LookId.WINDOWPROTECT), number(1, 1, 1.0)]
NOTES = [number(1, 1, 1.0), note(1, 1, b"first line\r\nsecond & <third>"),
         note(3, 2, b"caf\xe9")]
CALC = [word(LookId.CALCMODE, 0), word(LookId.CALCCOUNT, 50), delta(0.01),
        switch(LookId.ITERATION), word(LookId.PRECISION, 0), word(LookId.REFMODE, 0),
        number(1, 1, 1.0)]
ARRAYS = [number(1, 1, 2.0),
          formula(1, 2, 4.0, tokens=bytes([0x01, 0, 0, 1])),
          formula(2, 2, 4.0, tokens=bytes([0x01, 0, 0, 1])),
          array(1, 2, 2, 2, bytes([0x44, 0, 0x80 | 0x40, 0, 0x1E, 2, 0, 0x05]))]
DATES = [date1904(), date(1, 1, 44000)]


def color(c):
    return c.rgb if c is not None and c.type == "rgb" else None


def check_styles(test, book, sheet):
    a1, a2, a3 = sheet["A1"], sheet["A2"], sheet["A3"]
    test.assertEqual((a1.font.name, a1.font.sz, a1.font.b, color(a1.font.color)),
                     ("Arial", 10, True, "FFFF0000"))
    test.assertEqual((a2.font.name, a2.font.sz, a2.font.i, a2.font.u, a2.font.strike),
                     ("Courier New", 12, True, "single", True))
    test.assertEqual((a2.border.left.style, a2.border.bottom.style, a2.border.top.style),
                     ("thin", "thin", None))
    test.assertEqual(a2.fill.patternType, "gray125")
    test.assertEqual((a3.alignment.horizontal, a3.protection.locked, a3.protection.hidden),
                     ("fill", False, True))
    test.assertTrue(a1.protection.locked)


def check_rows_columns(test, book, sheet):
    test.assertEqual(sheet.row_dimensions[2].height, 30)
    test.assertEqual(sheet.row_dimensions[3].alignment.horizontal, "right")
    test.assertEqual(sheet.sheet_format.defaultRowHeight, 15)
    test.assertTrue(sheet.sheet_format.customHeight)
    test.assertEqual(sheet.sheet_format.baseColWidth, 12)
    test.assertEqual(sheet.column_dimensions["C"].alignment.horizontal, "center")


def check_view(test, book, sheet):
    view = sheet.sheet_view
    test.assertEqual((view.showGridLines, view.showRowColHeaders, view.showZeros),
                     (False, False, False))
    test.assertEqual((view.pane.xSplit, view.pane.ySplit, view.pane.topLeftCell,
                      view.pane.state), (1, 2, "B3", "frozen"))
    test.assertEqual([(s.pane, s.activeCell, s.sqref) for s in view.selection],
                     [("bottomRight", "C4", "C4:C5")])
    window = book.views[0]
    test.assertEqual((window.xWindow, window.yWindow, window.windowWidth, window.windowHeight),
                     (100, 200, 9000, 6000))


def check_page(test, book, sheet):
    test.assertEqual(sheet.oddHeader.left.text, "Left")
    test.assertEqual(sheet.oddHeader.center.text, "Page &P of &N")
    test.assertEqual(sheet.oddHeader.center.font, "Arial,Regular")
    test.assertEqual(sheet.oddFooter.right.text, "&D")
    margins = sheet.page_margins
    test.assertEqual((margins.left, margins.right, margins.top, margins.bottom),
                     (1.25, 0.7, 0.5, 0.75))
    test.assertEqual((sheet.print_options.headings, sheet.print_options.gridLines), (True, True))
    test.assertEqual([b.id for b in sheet.row_breaks.brk], [4, 9])
    test.assertEqual([b.id for b in sheet.col_breaks.brk], [2])


def check_names(test, book, sheet):
    names = {n.name: n for n in book.defined_names.definedName}
    test.assertEqual(names["Data"].attr_text, "'names'!$A$1:$B$2")
    test.assertTrue(names["Hidden"].hidden)
    test.assertEqual(names["Hidden"].attr_text, "7")
    test.assertIn("$A$1:$A$3", str(sheet.print_area))
    test.assertEqual(sheet["B1"].value, "=SUM(Data)")


def check_protection(test, book, sheet):
    test.assertTrue(sheet.protection.sheet)
    test.assertEqual(sheet.protection.password, "CBEB")
    test.assertTrue(book.security.lockWindows)


def check_notes(test, book, sheet):
    test.assertEqual(sheet["A1"].comment.text, "first line\nsecond & <third>")
    test.assertEqual(sheet["B3"].comment.text, "café")


def check_calc(test, book, sheet):
    calc = book.calculation
    test.assertEqual((calc.calcMode, calc.iterateCount, calc.iterateDelta, calc.iterate,
                      calc.fullPrecision, calc.refMode), ("manual", 50, 0.01, True, False, "R1C1"))


def check_arrays(test, book, sheet):
    test.assertEqual(sheet["B1"].value, "=A1*2")
    test.assertEqual(sheet.formula_attributes["B1"], {"t": "array", "ref": "B1:B2"})
    test.assertEqual(sheet["B2"].value, 4)


def check_dates(test, book, sheet):
    test.assertTrue(book.epoch == openpyxl.utils.datetime.CALENDAR_MAC_1904)
    test.assertEqual(sheet["A1"].value, datetime.datetime(2024, 6, 19))


# kind: (records, check of the conversion read by openpyxl)
KINDS = {
    "styles": (STYLED, check_styles),
    "rows and columns": (ROWS_COLUMNS, check_rows_columns),
    "view": (VIEW, check_view),
    "page": (PAGE, check_page),
    "names": (NAMES, check_names),
    "protection": (PROTECTION, check_protection),
    "notes": (NOTES, check_notes),
    "calculation": (CALC, check_calc),
    "array formulas": (ARRAYS, check_arrays),
    "1904 dates": (DATES, check_dates),
}


class SheetLook(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory(prefix="sheet-look-")
        self.folder = self.tmp.name

    def tearDown(self):
        self.tmp.cleanup()

    def convert(self, records, stem="in"):
        source = os.path.join(self.folder, stem + ".xls")
        with open(source, "wb") as f:
            f.write(worksheet(*records))
        out = os.path.join(self.folder, stem + ".xlsx")
        done = subprocess.run([XLSCHECK, "--xlsx", out, source], capture_output=True,
                              text=True, timeout=60)
        return done, out

    def test_each_kind_goes_over_whole_as_openpyxl_reads_it(self):
        for kind, (records, check) in KINDS.items():
            with self.subTest(kind):
                done, out = self.convert(records, kind.replace(" ", "-"))
                self.assertEqual((done.returncode, done.stderr), (0, ""), done.stdout)
                book = openpyxl.load_workbook(out)
                check(self, book, book.active)

    def test_cells_lists_a_formula_with_the_names_it_refers_to(self):
        source = os.path.join(self.folder, "names.xls")
        with open(source, "wb") as f:
            f.write(worksheet(*NAMES))
        done = subprocess.run([XLSCHECK, "--cells", source], capture_output=True, text=True,
                              timeout=60)
        self.assertEqual(done.stdout.splitlines()[-1].split("\t")[-1], "=SUM(Data)")

    def test_what_the_workbook_cannot_hold_is_named_with_counts(self):
        records = [number(1, 1, 1.0), font(b"Arial"), styled_number(2, 1, 2.0, font=3),
                   name(b"A1", area_tokens(1, 1, 1, 1)), name(b"Macro", b"\x1E\x01\x00",
                                                              function=True),
                   note(2, 2, b"old"), note(2, 2, b"new"),
                   margin(LookId.RIGHTMARGIN, -1.0),
                   # a table of multiple operations in the first row, with no room
                   # for its formulas: its cell a tTbl to its first cell
                   tableop(1, 1, 2, 2, 3, 3), formula(1, 2, 9.0, tokens=bytes([0x02, 0, 0, 1]))]
        done, _ = self.convert(records)
        self.assertEqual(done.returncode, 1)
        notes = done.stdout.splitlines()[1:]
        for line in [
                "  1 look of a cell, row or column naming a font beyond the file's 1 font: "
                "in the default font",
                "  1 defined name: not carried (a name .xlsx does not allow)",
                "  1 defined name: not carried (a macro sheet's function or command)",
                "  1 cell note replaced by a later one of its cell: not carried",
                "  1 page margin that is no length from 0 to 49 inches: not carried",
                ("  1 formula: as its cached result (a table of multiple operations in the first"
                 " row or column)")]:
            self.assertIn(line, notes)

    def test_a_file_of_every_kind_as_libreoffice_and_gnumeric_read_it(self):
        # A cell written twice at a place: the last one holds it.
        records = [r for kind, (rs, _) in KINDS.items() if kind != "1904 dates" for r in rs]
        done, out = self.convert(records, "every")
        self.assertEqual((done.returncode, done.stderr), (0, ""), done.stdout)
        fods = libreoffice.convert([out], libreoffice.FODS, self.folder)[0]
        with open(fods, encoding="utf-8") as f:
            text = f.read()
        for expected in ['style:font-name="Courier New"', 'fo:font-weight="bold"',
                         'fo:border-left="0.74pt solid #000000"', 'table:protected="true"',
                         'table:name="Data"', 'table:precision-as-shown="true"',
                         "second &amp; &lt;third&gt;", 'table:formula="of:=[.A1]*2"',
                         'table:number-matrix-rows-spanned="2"']:
            self.assertIn(expected, text)
        if shutil.which("ssconvert") is None:
            self.skipTest("Gnumeric's ssconvert is not installed")
        gnumeric = os.path.join(self.folder, "every.gnumeric")
        subprocess.run(["ssconvert", out, gnumeric], capture_output=True, check=True,
                       timeout=120)
        with gzip.open(gnumeric, "rt", encoding="utf-8") as f:
            text = f.read()
        for expected in ['<gnm:name>Data</gnm:name>', 'Text="first line&#10;second &amp; '
                         '&lt;third&gt;"', 'ManualRecalc="1"', 'Protected="1"',
                         'HideGrid="1"']:
            self.assertIn(expected, text)


if __name__ == "__main__":
    unittest.main()
