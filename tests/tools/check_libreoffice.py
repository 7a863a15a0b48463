"""LibreOffice (headless, converted to CSV) reads every cell of the files
that killed_writer.py left completed in FOLDER."""
import csv
import json
import os
import subprocess
import sys
import tempfile
import unittest

FOLDER = None


def expected_text(i):
    """The CSV text of write_until_killed's i-th cell (raw values)."""
    if i % 3 == 0:
        return "caf\u00e9 %d" % i
    if i % 3 == 1:
        return str(i % 65536)
    return "%.15g" % (i * 0.25)


class LibreOfficeReadsCompletedFiles(unittest.TestCase):
    def test_every_cell(self):
        with open(os.path.join(FOLDER, "cells.json")) as f:
            counts = json.load(f)
        self.assertTrue(counts)
        with tempfile.TemporaryDirectory() as tmp:
            subprocess.run(
                ["soffice", "-env:UserInstallation=file://" + tmp + "/profile",
                 "--headless", "--convert-to",
                 "csv:Text - txt - csv (StarCalc):44,34,76,1,,1033,false,true,false,false",
                 "--outdir", tmp] + [os.path.join(FOLDER, name) for name in sorted(counts)],
                check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)
            for name, cells in sorted(counts.items()):
                with self.subTest(file=name):
                    csv_path = os.path.join(tmp, os.path.splitext(name)[0] + ".csv")
                    with open(csv_path, encoding="utf-8", newline="") as f:
                        rows = list(csv.reader(f))
                    if cells == 0:  # killed before its first cell: an empty sheet
                        self.assertEqual([text for row in rows for text in row if text], [])
                        continue
                    self.assertEqual(len(rows), (cells + 2) // 3)
                    for i in range(cells):
                        self.assertEqual(rows[i // 3][i % 3], expected_text(i), "cell %d" % i)


if __name__ == "__main__":
    FOLDER = sys.argv.pop(1)
    unittest.main()
