"""Formulas of other programs through xlscheck --xlsx, checked by readers
no one here wrote, on one file that holds every token kind the conversion
carries, a defined name, an array formula and tables of multiple
operations: LibreOffice, recalculating the converted workbook with the
cached results taken out, gives those results again; Gnumeric's ssconvert,
reading the BIFF2 file itself, gives the same formula text."""
import os
import pathlib
import re
import struct
import subprocess
import sys
import tempfile
import unittest
import zipfile
from xml.etree import ElementTree

import openpyxl

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from xlstest import libreoffice  # noqa: E402
from xlstest.records import (  # noqa: E402
    EOF, INPUTS_IN_ROW, TWO_INPUTS, area_tokens, array, biff2_bof, dimensions, formula, label, name,
    number, string, table_operation, table_tokens, tableop2)

XLSCHECK = None
SSCONVERT = "/usr/bin/ssconvert"


def word(value):
    return struct.pack("<H", value)


# Tokens, each as the file lays it out.
def ref(row, column, row_relative=True, column_relative=True, token=0x44):
    """tRef of the 1-based cell (row, column); token 0x24/0x44/0x64 by class."""
    flags = (0x8000 if row_relative else 0) | (0x4000 if column_relative else 0)
    return bytes([token]) + word((row - 1) | flags) + bytes([column - 1])


def area(first_row, last_row, first_column, last_column, token=0x25):
    return (bytes([token]) + word((first_row - 1) | 0xC000) + word((last_row - 1) | 0xC000)
            + bytes([first_column - 1, last_column - 1]))


def ref_n(row_offset, column_offset):
    """tRefN: offsets from the formula's own cell."""
    return bytes([0x4C]) + word((row_offset & 0x3FFF) | 0xC000) + bytes([column_offset & 0xFF])


def integer_token(value):
    return bytes([0x1E]) + word(value)


def number_token(value):
    return bytes([0x1F]) + struct.pack("<d", value)


def text_token(text):
    return bytes([0x17, len(text)]) + text


def func(index):
    return bytes([0x41, index])


def func_var(count, index):
    return bytes([0x42, count, index])


ADD, SUB, MUL, DIV, POWER, CONCAT = 0x03, 0x04, 0x05, 0x06, 0x07, 0x08
LT, LE, EQ, GE, GT, NE, ISECT, UNION, RANGE = 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x11
UPLUS, UMINUS, PERCENT, PAREN, MISSING = 0x12, 0x13, 0x14, 0x15, 0x16


def op(*ids):
    return bytes(ids)


def attr(options, data=0, jumps=b""):
    return bytes([0x19, options, data]) + jumps


SUM, IF, ISERROR, ROUND, NOT, COUNT, CHOOSE = 4, 1, 3, 27, 38, 0, 100

# Column A holds 1, 2, 7 and a text; column B the formulas, each with its
# cached result and the text it must read as.
NUMBERS = [1.0, 2.0, 7.0]
FORMULAS = [
    (ref(1, 1) + ref(2, 1) + integer_token(2) + op(MUL, ADD), 5.0, "A1+A2*2"),
    (ref(1, 1) + ref(2, 1) + op(SUB, PAREN) + integer_token(4) + op(DIV), -0.25, "(A1-A2)/4"),
    (integer_token(2) + integer_token(3) + op(POWER), 8.0, "2^3"),
    (text_token(b"a\"b") + ref(4, 1) + op(CONCAT), "a\"bxyz", "\"a\"\"b\"&A4"),
    (ref(1, 1) + ref(2, 1) + op(LT), True, "A1<A2"),
    (ref(1, 1) + ref(2, 1) + op(LE), True, "A1<=A2"),
    (ref(1, 1) + ref(2, 1) + op(EQ), False, "A1=A2"),
    (ref(1, 1) + ref(2, 1) + op(GE), False, "A1>=A2"),
    (ref(1, 1) + ref(2, 1) + op(GT), False, "A1>A2"),
    (ref(1, 1) + ref(2, 1) + op(NE), True, "A1<>A2"),
    (area(1, 3, 1, 1, 0x25) + area(2, 3, 1, 1, 0x25) + op(ISECT) + func_var(1, SUM), 9.0,
     "SUM(A1:A3 A2:A3)"),
    (ref(1, 1, token=0x24) + ref(3, 1, token=0x24) + op(UNION, PAREN) + func_var(1, SUM), 8.0,
     "SUM((A1,A3))"),
    (ref(1, 1, token=0x24) + ref(3, 1, token=0x24) + op(RANGE) + attr(0x10), 10.0,
     "SUM(A1:A3)"),
    (area(1, 3, 1, 1) + attr(0x10), 10.0, "SUM(A1:A3)"),
    (ref(3, 1) + op(UPLUS), 7.0, "+A3"),
    (ref(3, 1) + op(UMINUS), -7.0, "-A3"),
    (integer_token(50) + op(PERCENT), 0.5, "50%"),
    (attr(0x01) + ref(3, 1) + integer_token(5) + op(GT) + attr(0x02, 9) + text_token(b"big")
     + attr(0x08, 9) + text_token(b"small") + attr(0x08, 3) + func_var(3, IF), "big",
     "IF(A3>5,\"big\",\"small\")"),
    (integer_token(2) + attr(0x04, 2, bytes([4, 9, 14])) + integer_token(10) + attr(0x08, 7)
     + integer_token(20) + attr(0x08, 2) + func_var(3, CHOOSE), 20.0, "CHOOSE(2,10,20)"),
    (ref(1, 1) + number_token(3.14159) + op(MUL) + integer_token(2) + func(ROUND), 3.14,
     "ROUND(A1*3.14159,2)"),
    (number_token(1e300), 1e300, "1E+300"),
    (bytes([0x1C, 0x07]) + func(ISERROR), True, "ISERROR(#DIV/0!)"),
    (bytes([0x1D, 0]) + func(NOT), True, "NOT(FALSE)"),
    (bytes([0x4A, 0, 0, 0]) + func(ISERROR), True, "ISERROR(#REF!)"),
    (ref(1, 1, False, False) + ref(2, 1, True, False) + op(ADD) + ref(3, 1, False, True)
     + op(ADD), 10.0, "$A$1+$A2+A$3"),
    (area(1, 3, 1, 1) + func_var(1, COUNT), 3.0, "COUNT(A1:A3)"),
    (ref(1, 1) + op(MISSING) + func_var(2, ROUND), 1.0, "ROUND(A1,)"),
    # Data, the NAME record's $A$1:$A$3
    (bytes([0x23, 1, 0, 0, 0, 0, 0, 0]) + func_var(1, SUM), 10.0, "SUM(Data)"),
    # In B29, A1: the outside readers take a name's relative reference in a
    # cell each their own way.
    (ref_n(-28, -1), 1.0, None),
]
NAMES = [name(b"Data", area_tokens(1, 3, 1, 1))]

# An array formula over D1:D2, each of its cells a tExp to D1.
ARRAY = ((1, 2, 4, 4), area(1, 2, 1, 1) + integer_token(10) + op(MUL), "A1:A2*10", [10.0, 20.0])


def tables():
    """Tables of multiple operations whose inputs are A1 (1) and A2 (2),
    each as (its records: values, formula and TABLEOP in the order Excel
    writes them, then its other cells; its cached results by (row, column))."""
    made = []

    def table(formula_cell, formula_tokens, formula_result, values, record, results):
        records = [formula(*formula_cell, formula_result, formula_tokens)]
        records += [number(row, column, v) for (row, column), v in values.items()]
        places = sorted(results)
        first = places[0]
        cells = [formula(row, column, results[(row, column)], table_tokens(*first))
                 for row, column in places]
        made.append((records + cells[:1] + [record] + cells[1:],
                     {**results, formula_cell: formula_result}))

    # values in a column (F2:F4), the formula above the results (G1)
    table((1, 7), ref(1, 1) + integer_token(10) + op(MUL), 10.0,
          {(2, 6): 1.0, (3, 6): 2.0, (4, 6): 3.0},
          table_operation(2, 4, 7, 7, 0, (1, 1)),
          {(2, 7): 10.0, (3, 7): 20.0, (4, 7): 30.0})
    # values in a row (J5:L5), the formula left of the results (I6)
    table((6, 9), ref(1, 1) + integer_token(100) + op(ADD), 101.0,
          {(5, 10): 1.0, (5, 11): 2.0, (5, 12): 3.0},
          table_operation(6, 6, 10, 12, INPUTS_IN_ROW, (1, 1)),
          {(6, 10): 101.0, (6, 11): 102.0, (6, 12): 103.0})
    # two inputs (TABLEOP2): the row's values into A1, the column's into A2
    two = ref(1, 1) + integer_token(100) + op(MUL) + ref(2, 1) + op(ADD)
    table((9, 9), two, 102.0, {(9, 10): 1.0, (9, 11): 2.0, (10, 9): 5.0, (11, 9): 6.0},
          tableop2(10, 11, 10, 11, (1, 1), (2, 1)),
          {(10, 10): 105.0, (10, 11): 205.0, (11, 10): 106.0, (11, 11): 206.0})
    # two inputs (TABLEOP with both)
    table((14, 9), two, 102.0, {(14, 10): 7.0, (14, 11): 8.0, (15, 9): 1.0, (16, 9): 2.0},
          table_operation(15, 16, 10, 11, TWO_INPUTS, (1, 1), (2, 1)),
          {(15, 10): 701.0, (15, 11): 801.0, (16, 10): 702.0, (16, 11): 802.0})
    return made


TABLES = tables()
# The data tables the conversion writes, by their first cell.
DATA_TABLES = {
    "G2": {"t": "dataTable", "ref": "G2:G4", "dt2D": "0", "dtr": "0", "r1": "A1"},
    "J6": {"t": "dataTable", "ref": "J6:L6", "dt2D": "0", "dtr": "1", "r1": "A1"},
    "J10": {"t": "dataTable", "ref": "J10:K11", "dt2D": "1", "dtr": "0", "r1": "A1", "r2": "A2"},
    "J15": {"t": "dataTable", "ref": "J15:K16", "dt2D": "1", "dtr": "0", "r1": "A1", "r2": "A2"},
}


def place(row, column):
    return openpyxl.utils.get_column_letter(column) + str(row)


def other_results():
    """The cached results of the cells outside column B, by place."""
    (first_row, last_row, column, _), _, _, results = ARRAY
    got = {place(row, column): result
           for row, result in zip(range(first_row, last_row + 1), results)}
    for _, cached in TABLES:
        got.update({place(*cell): result for cell, result in cached.items()})
    return got
FIRST_ROW = 1


def workbook_file():
    records = [number(r, 1, v) for r, v in enumerate(NUMBERS, start=1)]
    records.append(label(4, 1, b"xyz"))
    for row, (tokens, result, _) in enumerate(FORMULAS, start=FIRST_ROW):
        if isinstance(result, bool):
            records.append(formula(row, 2, ("boolean", int(result)), tokens))
        elif isinstance(result, str):
            records += [formula(row, 2, ("text",), tokens), string(result.encode("cp1252"))]
        else:
            records.append(formula(row, 2, result, tokens))
    (first_row, last_row, column, _), tokens, _, results = ARRAY
    cells = [formula(row, column, result, bytes([0x01]) + word(first_row - 1) + bytes([column - 1]))
             for row, result in zip(range(first_row, last_row + 1), results)]
    records += cells[:1] + [array(first_row, last_row, column, column, tokens)] + cells[1:]
    for table_records, _ in TABLES:
        records += table_records
    return biff2_bof() + dimensions() + b"".join(NAMES + records) + EOF


def formula_texts(path):
    """Column B's formulas as openpyxl reads them, without "="."""
    sheet = openpyxl.load_workbook(path).active
    return [str(sheet.cell(row=r, column=2).value or "")[1:]
            for r in range(FIRST_ROW, FIRST_ROW + len(FORMULAS))]


CACHED = r'<c r="([A-Z]+\d+)"( s="\d+")?( t="\w+")?>(<f[^>]*/>|<f[^>]*>.*?</f>)?<v[^>]*>.*?</v></c>'


def without_cached_results(path, out, places):
    """A copy of the workbook `path` whose formula cells, and the cells at
    `places` (those of array formulas and data tables), hold no value."""
    def bare(cell):
        if cell.group(4) is None and cell.group(1) not in places:
            return cell.group(0)
        return '<c r="%s"%s>%s</c>' % (cell.group(1), cell.group(2) or "", cell.group(4) or "")

    with zipfile.ZipFile(path) as source, zipfile.ZipFile(out, "w") as copy:
        for item in source.infolist():
            data = source.read(item.filename)
            if item.filename == "xl/worksheets/sheet1.xml":
                data = re.sub(CACHED, bare, data.decode("utf-8")).encode("utf-8")
            copy.writestr(item, data)


def formula_attributes(path):
    """The attributes of each cell's <f> element that has some, by place."""
    with zipfile.ZipFile(path) as workbook:
        sheet = ElementTree.fromstring(workbook.read("xl/worksheets/sheet1.xml"))
    main = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"
    return {c.get("r"): dict(f.attrib) for c in sheet.iter(main + "c")
            for f in c.iter(main + "f") if f.attrib}


def recalculate_always(folder):
    """A LibreOffice profile that recalculates .xlsx workbooks on loading."""
    user = pathlib.Path(folder, "profile", "user")
    user.mkdir(parents=True)
    (user / "registrymodifications.xcu").write_text(
        '<?xml version="1.0" encoding="UTF-8"?>\n'
        '<oor:items xmlns:oor="http://openoffice.org/2001/registry" '
        'xmlns:xs="http://www.w3.org/2001/XMLSchema" '
        'xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">'
        '<item oor:path="/org.openoffice.Office.Calc/Formula/Load">'
        '<prop oor:name="OOXMLRecalcMode" oor:op="fuse"><value>0</value></prop></item>'
        '</oor:items>\n')


def value(text):
    """A CSV field as a number where it is one ("50%" too), else the text."""
    try:
        return float(text[:-1]) / 100 if text.endswith("%") else float(text)
    except ValueError:
        return text


def shown(result):
    if isinstance(result, bool):
        return "TRUE" if result else "FALSE"
    return result


NUMBER = re.compile(r"(?<![A-Z$\d.])\d+(\.\d+)?([eE][-+]?\d+)?")


def same_numbers(text):
    """`text` with each number constant as Python's shortest form, and a
    union's doubled parentheses as one pair."""
    text = NUMBER.sub(lambda m: repr(float(m.group(0))), text)
    return text.replace("(((", "((").replace(")))", "))")


# Gnumeric reads CHOOSE's jump table and a name's tokens of this layout
# with widths of their own; LibreOffice, reading the same file, gives the
# text instead.
GNUMERIC_DIFFERS = {"CHOOSE(2,10,20)", "SUM(Data)"}


def gnumeric_table(table):
    """The text Gnumeric gives a data table: TABLE(row input, column input)."""
    if table["dt2D"] == "1":
        return "TABLE(%s,%s)" % (table["r1"], table["r2"])
    return "TABLE(%s,)" % table["r1"] if table["dtr"] == "1" else "TABLE(,%s)" % table["r1"]


class FormulasOutside(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory(prefix="formulas-outside-")
        cls.folder = cls.tmp.name
        cls.source = os.path.join(cls.folder, "tokens.xls")
        with open(cls.source, "wb") as f:
            f.write(workbook_file())
        cls.converted = os.path.join(cls.folder, "tokens.xlsx")
        cls.conversion = subprocess.run([XLSCHECK, "--xlsx", cls.converted, cls.source],
                                        capture_output=True, text=True, timeout=60)
        cls.outside = {}

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def test_every_formula_is_carried_with_its_text(self):
        self.assertEqual((self.conversion.returncode, self.conversion.stderr), (0, ""))
        self.assertIn("%d formulas: as formulas" % (len(FORMULAS) + len(other_results())),
                      self.conversion.stdout)
        expected = [text if text is not None else "A1" for _, _, text in FORMULAS]
        self.assertEqual(formula_texts(self.converted), expected)

    def test_the_array_formula_and_the_tables_go_on_their_first_cells(self):
        (first_row, last_row, column, _), _, text, _ = ARRAY
        first = place(first_row, column)
        self.assertEqual(formula_attributes(self.converted), {
            **DATA_TABLES, first: {"t": "array", "ref": first + ":" + place(last_row, column)}})
        self.assertEqual(openpyxl.load_workbook(self.converted).active[first].value, "=" + text)

    def test_libreoffice_recalculating_gives_the_cached_results(self):
        folder = os.path.join(self.folder, "libreoffice")
        os.mkdir(folder)
        recalculate_always(folder)
        bare = os.path.join(folder, "bare.xlsx")
        others = other_results()
        without_cached_results(self.converted, bare, set(others))
        [csv] = libreoffice.convert([bare], libreoffice.CSV_RAW, folder)
        rows = libreoffice.csv_rows(csv)
        got = [value(rows[r - 1][1]) for r in range(FIRST_ROW, FIRST_ROW + len(FORMULAS))]
        self.assertEqual(got, [shown(result) for _, result, _ in FORMULAS])
        cell = openpyxl.utils.cell.coordinate_from_string
        column = openpyxl.utils.column_index_from_string
        self.assertEqual({p: value(rows[cell(p)[1] - 1][column(cell(p)[0]) - 1]) for p in others},
                         others)

    def read_outside(self, reader, command):
        """The BIFF2 file as `reader` converts it to .xlsx, once."""
        if reader not in self.outside:
            folder = os.path.join(self.folder, reader)
            os.mkdir(folder)
            self.outside[reader] = command(folder)
        return self.outside[reader]

    def gnumeric(self):
        """The BIFF2 file as Gnumeric's ssconvert converts it to .xlsx."""
        if not os.path.exists(SSCONVERT):
            self.skipTest("Gnumeric's ssconvert is not installed")

        def convert(folder):
            theirs = os.path.join(folder, "gnumeric.xlsx")
            subprocess.run([SSCONVERT, self.source, theirs], check=True, capture_output=True,
                           timeout=120)
            return theirs
        return self.read_outside("gnumeric", convert)

    def libreoffice_reading(self):
        """The BIFF2 file as LibreOffice converts it to .xlsx."""
        return self.read_outside("libreoffice-reading", lambda folder: libreoffice.convert(
            [self.source], "xlsx", folder)[0])

    def test_gnumeric_reads_the_same_formulas_from_the_file(self):
        theirs = self.gnumeric()
        ours = formula_texts(self.converted)
        libreoffices = formula_texts(self.libreoffice_reading())
        for row, (got, mine, (_, _, text)) in enumerate(
                zip(formula_texts(theirs), ours, FORMULAS), start=FIRST_ROW):
            if text is None:
                continue
            with self.subTest(row=row, formula=mine):
                if mine in GNUMERIC_DIFFERS:
                    self.assertEqual(libreoffices[row - FIRST_ROW], mine)
                else:
                    self.assertEqual(same_numbers(got), same_numbers(mine))

    def test_libreoffice_reads_the_same_array_formula_from_the_file(self):
        (first_row, _, column, _), _, text, _ = ARRAY
        first = place(first_row, column)
        workbook = self.libreoffice_reading()
        self.assertEqual(openpyxl.load_workbook(workbook).active[first].value, "=" + text)
        self.assertEqual(formula_attributes(workbook)[first]["ref"],
                         formula_attributes(self.converted)[first]["ref"])

    def test_gnumeric_reads_the_same_array_formula_from_the_file(self):
        (first_row, _, column, _), _, text, _ = ARRAY
        first = place(first_row, column)
        theirs = openpyxl.load_workbook(self.gnumeric()).active[first].value
        if not str(theirs).startswith("="):
            self.skipTest("Gnumeric's ssconvert reads no ARRAY record of this layout (%s holds "
                          "only its value); LibreOffice's reading is checked instead" % first)
        self.assertEqual(theirs, "=" + text)

    def test_gnumeric_reads_the_same_tables_from_the_file(self):
        theirs = self.gnumeric()
        sheet = openpyxl.load_workbook(theirs).active
        attributes = formula_attributes(theirs)
        for first, table in DATA_TABLES.items():
            with self.subTest(table=first):
                got = str(sheet[first].value)
                if not got.startswith("="):
                    self.skipTest("Gnumeric's ssconvert reads no TABLEOP2 record (%s holds only "
                                  "its value); LibreOffice's recalculation checks it" % first)
                self.assertEqual(got.replace("_xlfngnumeric.", ""), "=" + gnumeric_table(table))
                self.assertEqual(attributes[first]["ref"], table["ref"])


if __name__ == "__main__":
    XLSCHECK = os.path.abspath(sys.argv.pop(1))
    unittest.main()
