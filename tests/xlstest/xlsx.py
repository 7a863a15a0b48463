"""Reads an .xlsx document's first sheet: its cells with their number
formats and horizontal alignments, and its column widths."""

import re
import xml.etree.ElementTree as ET
import zipfile

NS = {"m": "http://schemas.openxmlformats.org/spreadsheetml/2006/main"}
BUILTIN_FORMATS = {0: "General", 1: "0", 2: "0.00", 3: "#,##0", 4: "#,##0.00"}


def unescape(text):
    """A text as Excel reads it: "_xHHHH_" stands for that character."""
    return re.sub(r"_x([0-9A-Fa-f]{4})_", lambda m: chr(int(m.group(1), 16)), text)


def column_number(ref):
    letters = re.match(r"[A-Z]+", ref).group(0)
    n = 0
    for c in letters:
        n = n * 26 + ord(c) - ord("A") + 1
    return n


class Xlsx:
    """Cells, their number formats and alignments, and column widths."""

    def __init__(self, path):
        with zipfile.ZipFile(path) as z:
            sheet = ET.fromstring(z.read("xl/worksheets/sheet1.xml"))
            styles = ET.fromstring(z.read("xl/styles.xml"))
            strings = (ET.fromstring(z.read("xl/sharedStrings.xml"))
                       if "xl/sharedStrings.xml" in z.namelist() else None)
            workbook = ET.fromstring(z.read("xl/workbook.xml"))
        self.sheet_name = workbook.find("m:sheets/m:sheet", NS).get("name")
        texts = ([unescape("".join(t.text or "" for t in si.iter("{%s}t" % NS["m"])))
                  for si in strings.findall("m:si", NS)] if strings is not None else [])
        codes = dict(BUILTIN_FORMATS)
        for f in styles.findall("m:numFmts/m:numFmt", NS):
            codes[int(f.get("numFmtId"))] = f.get("formatCode")
        xfs = []
        for xf in styles.findall("m:cellXfs/m:xf", NS):
            alignment = xf.find("m:alignment", NS)
            xfs.append((codes[int(xf.get("numFmtId", "0"))],
                        alignment.get("horizontal", "general")
                        if alignment is not None else "general"))
        self.cells = {}  # (row, column) -> (value, format, alignment)
        for c in sheet.iter("{%s}c" % NS["m"]):
            ref = c.get("r")
            row = int(re.search(r"\d+", ref).group(0))
            v = c.find("m:v", NS)
            if c.get("t") == "inlineStr":
                value = unescape("".join(t.text or "" for t in c.iter("{%s}t" % NS["m"])))
            elif v is None:
                value = None
            elif c.get("t") == "s":
                value = texts[int(v.text)]
            elif c.get("t") == "e":
                value = v.text
            elif c.get("t") == "b":
                value = v.text == "1"
            else:
                value = float(v.text)
            self.cells[(row, column_number(ref))] = (value,) + xfs[int(c.get("s", "0"))]
        self.widths = {}  # column -> .xlsx width
        for col in sheet.findall("m:cols/m:col", NS):
            for c in range(int(col.get("min")), int(col.get("max")) + 1):
                self.widths[c] = (float(col.get("width")), col.get("hidden") == "1")


def excel_pixels(units):
    """The pixels Excel shows a column of `units` 1/256 characters in."""
    return (units + 128 // 7) * 7 // 256


