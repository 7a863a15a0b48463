"""xlscheck --xlsx OUT FILE on small files built record by record, of
every cell kind: what openpyxl (a reader no one here wrote) finds in OUT,
cell by cell, against the source as xlscheck --cells lists it; what the
command says of what it could not carry; and how it refuses."""
import os
import shutil
import signal
import stat
import struct
import subprocess
import sys
import tempfile
import unittest

import openpyxl

XLSCHECK = None

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from xlstest.records import (  # noqa: E402
    CENTRE, EOF, FILL, FORMATS, GENERAL, LEFT, RIGHT, Id, biff2_bof, blank, boolerr, codepage,
    colwidth, date, date1904, dimensions, filepass, format_record, formula, integer, label,
    number, record, string)
from xlstest import libreoffice  # noqa: E402


def worksheet(*records, settings=b""):
    return (biff2_bof() + settings + dimensions() + b"".join(format_record(f) for f in FORMATS)
            + b"".join(records) + EOF)


HARD_DOUBLES = [0.1 + 0.2, 100.0 / 3, 123456789.12345678, 4.35 * 100,
                sys.float_info.max, -sys.float_info.max, sys.float_info.min / 3, 5e-324,
                -0.0, float(2**53 + 1)]
DIV0, NA = 0x07, 0x2A

# A text in each code page whose bytes Windows-1252 reads otherwise.
CODE_PAGE_TEXTS = [
    (437, b"\x81ber \x9B", "über ¢"),
    (850, b"\x81ber \x9Bl", "über øl"),
    (852, b"\xA5\x86d\xA9", "ąćdę"),
    (866, b"\x8C\xA8\xE0", "Мир"),
    (1250, b"\x8A\x9D\xB9", "Šťą"),
    (1251, b"\xCC\xE8\xF0", "Мир"),
    (1253, b"\xC1\xE8\xDE\xED\xE1", "Αθήνα"),
    (10000, b"\x8Ae \xA5", "äe •"),
]

# Every kind of cell: (row, column) -> (value, openpyxl's data type,
# number format, alignment) as OUT must hold it.
KINDS = worksheet(
    label(1, 1, "Grüße €".encode("cp1252"), CENTRE),
    integer(1, 2, 65535),
    number(1, 3, 1234.5, RIGHT, fmt=4),
    blank(2, 1, fmt=5, align=RIGHT),
    boolerr(2, 2, 1), boolerr(2, 3, 0, align=LEFT),
    boolerr(3, 1, DIV0, is_error=True), boolerr(3, 2, NA, is_error=True, align=FILL),
    formula(4, 1, 3.0), formula(4, 2, ("text",)), string(b"ab"),
    formula(4, 3, ("boolean", 1)), formula(4, 4, ("error", DIV0)),
    *[number(5 + i, 1, v, GENERAL, fmt=0) for i, v in enumerate(HARD_DOUBLES)],
    colwidth(1, 1, 20 * 256), colwidth(3, 4, 5 * 256))
KIND_CELLS = {
    (1, 1): ("Grüße €", "s", "General", "center"),
    (1, 2): (65535, "n", "General", "right"),
    (1, 3): (1234.5, "n", "# ### ##0.00", "right"),
    (2, 1): (None, "n", "yyyy/mm/dd", "right"),
    (2, 2): (True, "b", "General", None),
    (2, 3): (False, "b", "General", "left"),
    (3, 1): ("#DIV/0!", "e", "General", None),
    (3, 2): ("#N/A", "e", "General", "fill"),
    (4, 1): ("=1+2", "f", "General", None),
    (4, 2): ("=1+2", "f", "General", None),
    (4, 3): ("=1+2", "f", "General", None),
    (4, 4): ("=1+2", "f", "General", None),
}


def run(*args):
    done = subprocess.run([XLSCHECK, *args], capture_output=True, text=True, timeout=60)
    return done.returncode, done.stdout, done.stderr


def bits(value):
    return struct.pack("<d", value)


class XlsxConversion(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory(prefix="xlsx-conversion-")
        self.folder = self.tmp.name

    def tearDown(self):
        self.tmp.cleanup()

    def source(self, content, name="in.xls"):
        path = os.path.join(self.folder, name)
        with open(path, "wb") as f:
            f.write(content)
        return path

    def out(self, name="out.xlsx"):
        return os.path.join(self.folder, name)

    def assert_no_temporary_file(self):
        self.assertEqual([n for n in os.listdir(self.folder) if n.startswith(".xlsx-")], [])

    def test_every_cell_kind_with_format_alignment_and_width(self):
        status, out, err = run("--xlsx", self.out(), self.source(KINDS))
        self.assertEqual((status, err), (0, ""))
        self.assertEqual(out.splitlines(), [
            "%s: %d cells of %s" % (self.out(), 12 + len(HARD_DOUBLES), self.source(KINDS)),
            "  4 formulas: as formulas beside their cached results"])
        sheet = openpyxl.load_workbook(self.out()).active
        self.assertEqual(sheet.title, "in")
        for (row, column), expected in KIND_CELLS.items():
            c = sheet.cell(row=row, column=column)
            with self.subTest(cell=c.coordinate):
                self.assertEqual((c.value, c.data_type, c.number_format, c.alignment.horizontal),
                                 expected)
        cached = openpyxl.load_workbook(self.out(), data_only=True).active
        self.assertEqual([cached.cell(row=4, column=c).value for c in range(1, 5)],
                         [3, "ab", True, "#DIV/0!"])
        widths = sheet.column_dimensions
        self.assertEqual([widths[c].width for c in "ACD"], [20, 5, 5])
        self.assert_no_temporary_file()

    def test_the_sheet_is_named_after_the_file_and_spans_its_cells(self):
        cases = [("Café.xls", worksheet(label(2, 2, b"x"), integer(3, 5, 1)), "Café", "B2:E3"),
                 ("données 2024.xls", worksheet(label(1, 1, b"x")), "données 2024", "A1:A1"),
                 ("Ωmega.xls", worksheet(), "Ωmega", "A1:A1"),
                 ("History.xls", KINDS, "Sheet1", "A1:D14")]
        for name, content, title, dimension in cases:
            with self.subTest(name):
                self.assertEqual(run("--force", "--xlsx", self.out(), self.source(content, name))[0], 0)
                sheet = openpyxl.load_workbook(self.out(), read_only=True).active
                self.assertEqual((sheet.title, sheet.calculate_dimension()), (title, dimension))

    def test_numbers_to_the_bit_as_openpyxl_and_xlscheck_cells_read_them(self):
        source = self.source(KINDS)
        self.assertEqual(run("--xlsx", self.out(), source)[0], 0)
        sheet = openpyxl.load_workbook(self.out()).active
        read = [sheet.cell(row=5 + i, column=1).value for i in range(len(HARD_DOUBLES))]
        self.assertEqual([bits(v) for v in read], [bits(v) for v in HARD_DOUBLES])
        listed = [line.split("\t") for line in run("--cells", source)[1].splitlines()]
        numbers = [float(f[3]) for f in listed if f[2] == "number" and int(f[0]) >= 5]
        self.assertEqual([bits(v) for v in numbers], [bits(v) for v in HARD_DOUBLES])

    def test_what_cannot_be_carried_is_named_with_counts_and_fails(self):
        content = worksheet(number(1, 1, float("nan")), number(1, 2, float("inf")),
                            boolerr(2, 1, 0x63, is_error=True),
                            number(3, 20000, 1.0), record(Id.EXTERNSHEET, b"\x01x"),
                            label(4, 1, b"kept"))
        status, out, _ = run("--xlsx", self.out(), self.source(content))
        self.assertEqual(status, 1)
        self.assertEqual(out.splitlines()[1:], [
            "  2 numbers that no spreadsheet holds (NaN, infinity): as the error #NUM!",
            "  1 error of a code no program defines: as blank cells",
            "  1 cell beyond the last column (16384): left out",
            "  1 external reference (EXTERNSHEET): not carried"])
        sheet = openpyxl.load_workbook(self.out()).active
        self.assertEqual([sheet["A1"].value, sheet["B1"].value, sheet["A2"].value,
                          sheet["A4"].value], ["#NUM!", "#NUM!", None, "kept"])

    def test_every_record_kind_is_named_in_words(self):
        # One record of each id the published BIFF2 layout lists beyond those
        # read, and one of an id it does not list; two bytes are too short
        # for most of the sheet's look records, which are named as unused.
        ids = [0x0008, 0x000B, *range(0x000C, 0x001E), 0x001F, 0x0020, 0x0021, 0x0023,
               *range(0x0025, 0x002C), 0x0031, 0x0032, 0x0036, 0x0037, 0x003C, 0x003D,
               0x003E, 0x0040, 0x0041, 0x0043, 0x0044, 0x0045, 0x0055]
        source = self.source(worksheet(*[record(i, b"\x00\x00") for i in ids + [0x00FF]],
                                       label(1, 1, b"x")))
        status, out, _ = run("--xlsx", self.out(), source)
        self.assertEqual(status, 1)
        notes = out.splitlines()[1:]
        self.assertEqual([n for n in notes if "of id" in n], ["  1 record of id 0x00FF: not carried"])
        for used in ["INDEX", "BACKUP", "FORMATCOUNT", "EXTERNCOUNT"]:
            self.assertFalse([n for n in notes if "(%s)" % used in n], used)
        unused = ": too short or referring to what the file lacks, not used"
        for note in ["  1 external reference (EXTERNSHEET): not carried",
                     "  1 cell note (NOTE)" + unused, "  1 font (FONT)" + unused,
                     "  1 defined name (NAME)" + unused]:
            self.assertIn(note, notes)
        summary = run(source)[1].splitlines()
        self.assertIn("  1 index of the rows (INDEX): nothing a workbook holds", summary)
        skipped = int(next(s for s in summary if s.startswith("skipped records: ")).split()[-1])
        malformed = int(next(s for s in summary if s.startswith("records not used: ")).split()[-1])
        self.assertIn("  1 cell note (NOTE)" + unused, summary)
        self.assertEqual(len(notes), skipped - 4 + malformed)

    def test_records_that_hold_nothing_for_a_workbook_are_used_up(self):
        source = self.source(worksheet(record(0x000B, b"\x00" * 8), record(0x0040, b"\x00\x00"),
                                       label(1, 1, b"x")))
        self.assertEqual(run("--xlsx", self.out(), source)[:2],
                         (0, "%s: 1 cells of %s\n" % (self.out(), source)))

    def test_an_existing_out_is_replaced_only_when_asked(self):
        source = self.source(KINDS)
        with open(self.out(), "wb") as f:
            f.write(b"the user's")
        status, out, err = run("--xlsx", self.out(), source)
        self.assertEqual((status, out), (2, ""))
        self.assertEqual(err, "xlscheck: Cannot create file %s: File exists\n" % self.out())
        with open(self.out(), "rb") as f:
            self.assertEqual(f.read(), b"the user's")
        self.assertEqual(run("--force", "--xlsx", self.out(), source)[0], 0)
        self.assertEqual(openpyxl.load_workbook(self.out()).active["A1"].value, "Grüße €")
        self.assert_no_temporary_file()

    def test_force_replaces_only_a_regular_file_other_than_the_source(self):
        source = self.source(KINDS)
        target = self.source(b"the user's", "target.txt")

        def make(kind, path):
            if kind == "fifo":
                os.mkfifo(path)
            elif kind == "folder":
                os.mkdir(path)
            elif kind == "link":
                os.symlink(target, path)
            elif kind == "device":  # the null device's numbers, in this folder
                os.mknod(path, stat.S_IFCHR | 0o600, os.makedev(1, 3))
            elif kind == "hard link of the source":
                os.link(source, path)

        # name: (OUT, reason)
        cases = {kind: (self.out(kind.replace(" ", "-") + ".xlsx"), "not a regular file")
                 for kind in ("fifo", "folder", "link", "device")}
        cases["the source"] = (source, "it is the file to convert")
        cases["the source by another name"] = (
            os.path.join(self.folder, ".", "in.xls"), "it is the file to convert")
        cases["hard link of the source"] = (self.out("hard.xls"), "it is the file to convert")
        for kind, (out, reason) in cases.items():
            with self.subTest(kind):
                if kind == "device" and os.geteuid() != 0:
                    self.skipTest("making a device node needs root")
                if not os.path.lexists(out):
                    make(kind, out)
                before = os.lstat(out)
                status, printed, err = run("--force", "--xlsx", out, source)
                self.assertEqual((status, printed, err), (
                    2, "", "xlscheck: Cannot create file %s: %s\n" % (out, reason)))
                after = os.lstat(out)
                self.assertEqual((after.st_ino, after.st_mode), (before.st_ino, before.st_mode))
                self.assert_no_temporary_file()
        with open(source, "rb") as f:
            self.assertEqual(f.read(), KINDS)
        with open(target, "rb") as f:
            self.assertEqual(f.read(), b"the user's")

    def test_force_gives_the_new_workbook_the_replaced_files_access(self):
        source = self.source(KINDS)
        # mode, and as root an owner and group of another user
        cases = [(0o600, None), (0o640, None), (0o604, None)]
        if os.geteuid() == 0:
            cases.append((0o640, (4321, 4322)))
        for i, (mode, owner) in enumerate(cases):
            with self.subTest(mode=oct(mode), owner=owner):
                out = self.out("kept%d.xlsx" % i)
                with open(out, "wb") as f:
                    f.write(b"old")
                os.chmod(out, mode)
                if owner:
                    os.chown(out, *owner)
                os.link(out, out + ".link")
                before = os.stat(out)
                self.assertEqual(run("--force", "--xlsx", out, source)[0], 0)
                after = os.stat(out)
                self.assertEqual((stat.S_IMODE(after.st_mode), after.st_uid, after.st_gid),
                                 (mode, before.st_uid, before.st_gid))
                # Links are not kept: the other name still holds the old file.
                with open(out + ".link", "rb") as f:
                    self.assertEqual(f.read(), b"old")
                self.assertEqual(openpyxl.load_workbook(out).active["A1"].value, "Grüße €")
        self.assert_no_temporary_file()

    def test_another_users_force_gives_no_group_more_access(self):
        if os.geteuid() != 0 or shutil.which("setpriv") is None:
            self.skipTest("needs root and setpriv to run as another user")
        user = 4321
        os.chmod(self.folder, 0o755)
        mine = os.path.join(self.folder, "user")
        os.mkdir(mine)
        os.chown(mine, user, user)
        xlscheck = os.path.join(self.folder, "xlscheck")
        shutil.copy(XLSCHECK, xlscheck)
        source = os.path.join(mine, "in.xls")
        with open(source, "wb") as f:
            f.write(KINDS)
        os.chmod(source, 0o644)
        out = os.path.join(mine, "out.xlsx")
        with open(out, "wb") as f:  # root's, in the user's folder
            f.write(b"old")
        os.chmod(out, 0o640)
        done = subprocess.run(["setpriv", "--reuid=%d" % user, "--regid=%d" % user,
                               "--clear-groups", xlscheck, "--force", "--xlsx", out, source],
                              capture_output=True, text=True, timeout=60)
        self.assertEqual(done.returncode, 0, done.stderr)
        after = os.stat(out)
        # Root's group is not the user's to give: its read bit is not given
        # to the user's group.
        self.assertEqual((after.st_uid, after.st_gid, stat.S_IMODE(after.st_mode)),
                         (user, user, 0o600))

    def test_names_in_the_summary_are_escaped(self):
        source = self.source(KINDS, "in\x1b[2J.xls")
        out = self.out("out\nforged: line.xlsx")
        status, printed, _ = run("--xlsx", out, source)
        self.assertEqual(status, 0)
        self.assertEqual(printed.splitlines()[0], "%s: %d cells of %s" % (
            out.replace("\n", "\\n"), 12 + len(HARD_DOUBLES), source.replace("\x1b", "\\x1B")))

    def test_a_format_with_control_characters_is_carried_without_them(self):
        content = (biff2_bof() + dimensions() + format_record(b"General")
                   + format_record(b"0.00\x01") + number(1, 1, 2.5, fmt=1) + EOF)
        status, printed, err = run("--xlsx", self.out(), self.source(content))
        self.assertEqual((status, err), (1, ""))
        self.assertEqual(printed.splitlines()[1:], [
            "  1 number format holding control characters: without them"])
        cell = openpyxl.load_workbook(self.out()).active["A1"]
        self.assertEqual((cell.value, cell.number_format), (2.5, "0.00"))

    def test_output_that_cannot_be_written_leaves_the_status_of_out(self):
        with open("/dev/full", "w") as full:
            done = subprocess.run([XLSCHECK, "--xlsx", self.out(), self.source(KINDS)],
                                  stdout=full, stderr=subprocess.PIPE, text=True, timeout=60)
        self.assertEqual((done.returncode, done.stderr), (
            0, "xlscheck: Cannot write standard output: No space left on device\n"))
        self.assertEqual(openpyxl.load_workbook(self.out()).active["A1"].value, "Grüße €")

    def test_a_signal_during_the_conversion_leaves_no_temporary_file(self):
        # Enough cells that the workbook takes a while to write.
        content = worksheet(*[number(1 + i // 8, 1 + i % 8, i + 0.5) for i in range(400000)])
        source = self.source(content)
        for sig in (signal.SIGINT, signal.SIGTERM):
            with self.subTest(signal=sig.name):
                converting = subprocess.Popen(
                    [XLSCHECK, "--xlsx", self.out(), source], stdout=subprocess.DEVNULL,
                    preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_DFL))
                # Signalled once its temporary files are there.
                while converting.poll() is None and not self.temporary_files():
                    pass
                self.assertIsNone(converting.poll(), "converted before the signal")
                converting.send_signal(sig)
                self.assertEqual(converting.wait(timeout=60), -sig)
                self.assertFalse(os.path.exists(self.out()))
                self.assert_no_temporary_file()

    def temporary_files(self):
        found = []
        for entry in os.listdir(self.folder):
            path = os.path.join(self.folder, entry)
            try:
                if entry.startswith(".xlsx-"):
                    found += os.listdir(path) if os.path.isdir(path) else [entry]
            except FileNotFoundError:  # gone between the two looks
                pass
        return found

    def test_a_source_that_is_not_a_complete_worksheet_writes_nothing(self):
        cases = {
            "unterminated": (worksheet(label(1, 1, b"a"))[:-4],
                             "without an EOF record"),
            "missing": (None, "No such file or directory"),
        }
        for name, (content, problem) in cases.items():
            with self.subTest(name):
                source = (self.source(content) if content is not None
                          else os.path.join(self.folder, "missing.xls"))
                status, out, err = run("--xlsx", self.out(), source)
                self.assertIn(status, (1, 2))
                self.assertEqual(out, "")
                self.assertIn(problem, err)
                self.assertFalse(os.path.exists(self.out()))
                self.assert_no_temporary_file()

    def test_the_1904_date_system_goes_over_and_is_listed(self):
        # Serial 44000 is 2024-06-19 in the 1904 system, 2020-06-18 in the 1900 one.
        cases = [(True, "2024-06-19", ["1904"]), (False, "2020-06-18", [])]
        for on, day, listed in cases:
            with self.subTest(date1904=on):
                source = self.source(worksheet(date(1, 1, 44000.0), number(1, 2, 44000.0),
                                               settings=date1904() if on else b""))
                self.assertEqual(run("--force", "--xlsx", self.out(), source)[:1], (0,))
                sheet = openpyxl.load_workbook(self.out()).active
                self.assertEqual(sheet["A1"].value.date().isoformat(), day)
                self.assertEqual(sheet["B1"].value, 44000)
                lines = [line.split("\t") for line in run("--cells", source)[1].splitlines()]
                self.assertEqual([f[7:] for f in lines], [listed, []])

    def test_texts_in_the_code_page_the_file_names(self):
        for page, text, utf8 in CODE_PAGE_TEXTS:
            with self.subTest(codepage=page):
                source = self.source(worksheet(label(1, 1, text), format_record(b'0 "' + text + b'"'),
                                               number(1, 2, 1.0, fmt=6), settings=codepage(page)))
                status, out, err = run("--force", "--xlsx", self.out(), source)
                self.assertEqual((status, err), (0, ""))
                sheet = openpyxl.load_workbook(self.out()).active
                self.assertEqual(sheet["A1"].value, utf8)
                self.assertEqual(sheet["B1"].number_format, '0 "%s"' % utf8)
                self.assertEqual(run("--cells", source)[1].splitlines()[0].split("\t")[3], utf8)
                self.assertIn("code page: %d (its CODEPAGE record)" % page, run(source)[1])

    def test_libreoffice_shows_the_date_system_and_the_code_page_too(self):
        # An independent reader of the workbook: LibreOffice, as it shows it.
        source = self.source(worksheet(label(1, 1, b"\x81ber \x9Bl"), date(1, 2, 44000.0),
                                       settings=codepage(850) + date1904()))
        self.assertEqual(run("--xlsx", self.out(), source)[0], 0)
        [shown] = libreoffice.convert([self.out()], libreoffice.CSV_AS_SHOWN, self.folder)
        self.assertEqual(libreoffice.csv_rows(shown), [["über øl", "2024/06/19"]])

    def test_codepage_option_and_files_without_the_record(self):
        text = b"\x81ber \x9Bl"
        cases = [([], b"", "\x81ber ›l", "1252 (Windows-1252: the file names none)"),
                 (["--codepage", "850"], b"", "über øl", "850 (--codepage)"),
                 (["--codepage", "850"], codepage(1251), "über øl", "850 (--codepage)"),
                 ([], codepage(0x8001), "\x81ber ›l", "1252 (its CODEPAGE record)")]
        for args, settings, utf8, summary in cases:
            with self.subTest(args=args, settings=settings):
                source = self.source(worksheet(label(1, 1, text), settings=settings))
                self.assertEqual(run(*args, "--force", "--xlsx", self.out(), source)[0], 0)
                self.assertEqual(openpyxl.load_workbook(self.out()).active["A1"].value, utf8)
                listed = run(*args, "--cells", source)[1].split("\t")[3]
                self.assertEqual(listed, utf8.replace("\x81", "\\x81"))
                self.assertIn("code page: " + summary + "\n", run(*args, source)[1])

    def test_an_unknown_code_page_is_refused_in_words(self):
        source = self.source(worksheet(label(1, 1, b"a\xE9"), settings=codepage(12345)))
        status, out, err = run("--xlsx", self.out(), source)
        self.assertEqual((status, out), (1, ""))
        self.assertIn("Unknown code page 12345", err)
        self.assertFalse(os.path.exists(self.out()))
        status, out, err = run("--cells", source)
        self.assertEqual((status, out), (1, ""))
        self.assertIn("Unknown code page 12345 (--codepage N reads its texts in another)", err)
        self.assertEqual(run("--codepage", "437", "--cells", source)[:2], (0, "1\t1\ttext\taΘ\t0\tGeneral\tleft\n"))
        for args, message in [(["--codepage", "12345"], "Unknown code page 12345"),
                              (["--codepage", "x"], "--codepage takes a code page number, not 'x'"),
                              (["--codepage"], "--codepage needs N")]:
            with self.subTest(args=args):
                status, out, err = run("--cells", source, *args)
                self.assertEqual((status, out), (2, ""))
                self.assertIn(message, err)

    def test_an_encrypted_file_is_refused_and_nothing_written(self):
        source = self.source(worksheet(label(1, 1, b"secret"), settings=filepass()))
        status, out, err = run("--xlsx", self.out(), source)
        self.assertEqual((status, out), (1, ""))
        self.assertIn("the file is encrypted (the FILEPASS record at byte 8)", err)
        self.assertFalse(os.path.exists(self.out()))
        self.assert_no_temporary_file()
        status, out, _ = run(source)
        self.assertEqual(status, 1)
        self.assertIn("end: encrypted: not read\n", out)

    def test_arguments(self):
        cases = [(["--xlsx"], "--xlsx needs OUT, the workbook to write"),
                 (["--force", self.source(KINDS)], "--force is taken with --xlsx only"),
                 (["--cells", "--xlsx", "o.xlsx", "f.xls"], "only one of")]
        for args, message in cases:
            with self.subTest(args=args):
                status, _, err = run(*args)
                self.assertEqual(status, 2)
                self.assertIn(message, err)


if __name__ == "__main__":
    XLSCHECK = os.path.abspath(sys.argv.pop(1))
    unittest.main()
