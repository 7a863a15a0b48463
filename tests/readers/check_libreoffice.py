"""Reads the sample worksheet back with LibreOffice (headless CSV export):
values and texts come back as written."""
import csv
import os
import subprocess
import sys
import tempfile
import unittest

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
            subprocess.run(
                ["soffice", "-env:UserInstallation=file://" + tmp + "/profile",
                 "--headless", "--convert-to",
                 "csv:Text - txt - csv (StarCalc):44,34,76,1,,1033,false,true,false,false",
                 "--outdir", tmp, PATH],
                check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                timeout=120)
            name = os.path.splitext(os.path.basename(PATH))[0] + ".csv"
            with open(os.path.join(tmp, name), encoding="utf-8", newline="") as f:
                rows = list(csv.reader(f))
        self.assertEqual(len(rows), 300)
        for row, values in EXPECTED_ROWS.items():
            with self.subTest(row=row):
                self.assertEqual(rows[row - 1], values)


if __name__ == "__main__":
    PATH = sys.argv.pop(1)
    unittest.main()
