"""Reads the sample worksheet back with LibreOffice (headless CSV export):
values and texts come back as written."""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from xlstest import libreoffice  # noqa: E402

PATH = None

# Raw values: LibreOffice applies no number formats of this file format.
EXPECTED_ROWS = {
    1: ["abc", "caf\u00e9 \u20ac", "", ""],
    2: ["1234", "70000", "-5", ""],
    3: ["1.5", "0.1", "1E+300", ""],
    4: ["45306", "", "", ""],
    300: ["", "", "", "far"],
}


class LibreOfficeReadsTheSample(unittest.TestCase):
    def test_values(self):
        with tempfile.TemporaryDirectory() as tmp:
            [csv_path] = libreoffice.convert([PATH], libreoffice.CSV_RAW, tmp, timeout=120)
            rows = libreoffice.csv_rows(csv_path)
        self.assertEqual(len(rows), 300)
        for row, values in EXPECTED_ROWS.items():
            with self.subTest(row=row):
                self.assertEqual(rows[row - 1], values)


if __name__ == "__main__":
    PATH = sys.argv.pop(1)
    unittest.main()
