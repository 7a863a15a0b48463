"""Files left by killing write_until_killed with SIGKILL at random moments,
in write-through and in bulk mode: xlscheck finds them unterminated or torn,
--complete completes them, and xlrd then reads every cell of the whole
records. The completed files and their cell counts stay in OUTDIR for the
LibreOffice check."""
import json
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

import xlrd

XLSCHECK = WRITER = OUTDIR = None
CELLS = 30000        # 10,000 rows; the writer stops there and waits
KILLS = 4            # per mode
MODES = ["write-through", "bulk"]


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


def time_to_write(mode, path):
    """Seconds the writer takes from opening the file to its last cell."""
    writer = subprocess.Popen([WRITER, mode, path, str(CELLS)], stdout=subprocess.PIPE)
    assert writer.stdout.readline() == b"open\n"
    start = time.monotonic()
    assert writer.stdout.readline() == b"done\n"
    seconds = time.monotonic() - start
    writer.kill()
    writer.wait()
    writer.stdout.close()
    return seconds


def kill_while_writing(mode, path, delay):
    writer = subprocess.Popen([WRITER, mode, path, str(CELLS)], stdout=subprocess.PIPE)
    assert writer.stdout.readline() == b"open\n"
    time.sleep(delay)
    writer.send_signal(signal.SIGKILL)
    writer.wait()
    writer.stdout.close()


class KilledWriter(unittest.TestCase):
    def test_completed_files_read_back(self):
        shutil.rmtree(OUTDIR, ignore_errors=True)
        os.makedirs(OUTDIR)
        random.seed(20240115)
        left = {}
        with tempfile.TemporaryDirectory() as tmp:
            for mode in MODES:
                # Kill at random while the cells are being written, on a
                # machine however busy: write-through takes tens of
                # milliseconds for them, bulk mode about one.
                window = time_to_write(mode, os.path.join(tmp, "timing.xls"))
                for kill in range(KILLS):
                    path = os.path.join(tmp, "%s-%d.xls" % (mode, kill))
                    kill_while_writing(mode, path, random.uniform(0, window))
                    with self.subTest(file=os.path.basename(path)):
                        left[os.path.basename(path)] = self.check(path)
                        shutil.copy(path, OUTDIR)
        with open(os.path.join(OUTDIR, "cells.json"), "w") as f:
            json.dump({name: cells for name, (cells, _) in left.items()}, f)
        print("cells left by each kill (of %d), and how the file ended:" % CELLS,
              {name: "%d, %s" % value for name, value in left.items()})

    def check(self, path):
        before = run(path)
        self.assertEqual(before.returncode, 1, before.stdout)
        ending = [line for line in before.stdout.splitlines() if line.startswith("end: ")]
        self.assertRegex(ending[0], r"^end: no EOF record: (unterminated|torn) ")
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
        return len(cells), ending[0].split(":")[2].split()[0]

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
