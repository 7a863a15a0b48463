"""LibreOffice (headless, converted to CSV) reads every cell of the files
that killed_writer.py left completed in FOLDER."""
import json
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from killed_writer import expected_cell  # noqa: E402
from xlstest import libreoffice  # noqa: E402

FOLDER = None


def expected_text(i):
    """The CSV text of write_until_killed's i-th cell (raw values)."""
    _, _, kind, value = expected_cell(i)
    return "%.15g" % value if kind == "number" else str(value)


class LibreOfficeReadsCompletedFiles(unittest.TestCase):
    def test_every_cell(self):
        with open(os.path.join(FOLDER, "cells.json")) as f:
            counts = json.load(f)
        self.assertTrue(counts)
        with tempfile.TemporaryDirectory() as tmp:
            names = sorted(counts)
            converted = libreoffice.convert([os.path.join(FOLDER, name) for name in names],
                                            libreoffice.CSV_RAW, tmp)
            for name, csv_path in zip(names, converted):
                cells = counts[name]
                with self.subTest(file=name):
                    rows = libreoffice.csv_rows(csv_path)
                    if cells == 0:  # killed before its first cell: an empty sheet
                        self.assertEqual([text for row in rows for text in row if text], [])
                        continue
                    self.assertEqual(len(rows), (cells + 2) // 3)
                    for i in range(cells):
                        self.assertEqual(rows[i // 3][i % 3], expected_text(i), "cell %d" % i)


if __name__ == "__main__":
    FOLDER = sys.argv.pop(1)
    unittest.main()
