"""Files left by write_until_killed, stopped at a chosen write and killed
with SIGKILL there, in write-through and in bulk mode: xlscheck finds them
unterminated, --complete completes them, and xlrd then reads every cell
written before the kill. The completed files and their cell counts stay in
OUTDIR for the LibreOffice check."""
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

import xlrd

XLSCHECK = WRITER = OUTDIR = None
CELLS = 30000        # 10,000 rows, about 540 KB: in bulk mode ten writes (the
                     # header, eight buffers, the rest with the EOF record)
# The writes each kill comes before (0 is the header), and the cells the
# file then holds (None: as many as the bulk buffers held).
STOPS = {
    "write-through": [(1, 0), (2, 1), (3, 2), (15001, 15000), (CELLS, CELLS - 1)],
    "bulk": [(1, 0), (2, None), (5, None)],
}


def expected_cell(i):
    """What write_until_killed writes as its i-th cell: (row, column, kind, value)."""
    row, column = i // 3 + 1, i % 3 + 1
    if column == 1:
        return row, column, "text", "caf\u00e9 %d" % i
    if column == 2:
        return row, column, "integer", i % 65536
    return row, column, "number", i * 0.25


def run(*args):
    return subprocess.run([XLSCHECK, *args], capture_output=True, text=True, timeout=60)


def cells_listed(output):
    """--cells output as (row, column, kind, value) tuples."""
    cells = []
    for line in output.splitlines():
        row, column, kind, value = line.split("\t")[:4]
        value = value if kind == "text" else float(value)
        cells.append((int(row), int(column), kind, value))
    return cells


def kill_at_write(mode, path, stop):
    """Runs the writer until it stops before write `stop`, and kills it there."""
    writer = subprocess.Popen([WRITER, mode, path, str(CELLS), str(stop)],
                              stdout=subprocess.PIPE)
    said = writer.stdout.readline()
    writer.send_signal(signal.SIGKILL)
    writer.wait()
    writer.stdout.close()
    return said


class KilledWriterTest(unittest.TestCase):
    def test_completed_files_read_back(self):
        shutil.rmtree(OUTDIR, ignore_errors=True)
        os.makedirs(OUTDIR)
        left = {}
        with tempfile.TemporaryDirectory() as tmp:
            for mode, stops in STOPS.items():
                for stop, cells in stops:
                    name = "%s-%d.xls" % (mode, stop)
                    path = os.path.join(tmp, name)
                    with self.subTest(file=name):
                        self.assertEqual(kill_at_write(mode, path, stop), b"stopped\n",
                                         "the writer ended before that write")
                        left[name] = self.check(path)
                        if cells is not None:
                            self.assertEqual(left[name], cells)
                        shutil.copy(path, OUTDIR)
            # A bulk buffer holds cells, and the kill left some unwritten.
            self.assertTrue(0 < left["bulk-2.xls"] < left["bulk-5.xls"] < CELLS, left)
        with open(os.path.join(OUTDIR, "cells.json"), "w") as f:
            json.dump(left, f)
        print("cells left by each kill (of %d):" % CELLS, left)

    def check(self, path):
        before = run(path)
        self.assertEqual(before.returncode, 1, before.stdout)
        ending = [line for line in before.stdout.splitlines() if line.startswith("end: ")]
        self.assertRegex(ending[0], r"^end: no EOF record: unterminated ")
        listed = run("--cells", path)
        self.assertEqual(listed.returncode, 1)
        cells = cells_listed(listed.stdout)
        # Every whole record's cell, in the order written.
        self.assertEqual(cells, [expected_cell(i) for i in range(len(cells))])

        completed = run("--complete", path)
        self.assertEqual(completed.returncode, 0, completed.stderr)
        self.assertEqual(run(path).returncode, 0)
        after = run("--cells", path)
        self.assertEqual((after.returncode, cells_listed(after.stdout)), (0, cells))
        self.check_xlrd(path, cells)
        return len(cells)

    def check_xlrd(self, path, cells):
        sheet = xlrd.open_workbook(path, encoding_override="cp1252").sheet_by_index(0)
        self.assertEqual(sheet.nrows, cells[-1][0] if cells else 0)
        for row, column, kind, value in cells:
            got = sheet.cell(row - 1, column - 1)
            self.assertEqual(got.ctype, xlrd.XL_CELL_TEXT if kind == "text" else xlrd.XL_CELL_NUMBER)
            self.assertEqual(got.value, value)


if __name__ == "__main__":
    XLSCHECK, WRITER, OUTDIR = sys.argv[1:4]
    del sys.argv[1:4]
    unittest.main()
