"""xlscheck on small files built record by record: what it prints, its exit
codes, and what --complete does to each kind of file; run by another user,
on files too large for it, and with too little memory."""
import fcntl
import os
import re
import resource
import shlex
import shutil
import signal
import stat
import struct
import subprocess
import sys
import tempfile
import unittest

import xlrd

XLSCHECK = None

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from xlstest.records import (  # noqa: E402
    EOF, GENERAL, HEADER, RECORD_START, Id, biff2_bof, blank, bof, boolerr, colwidth,
    format_record, formula, integer, label, number, record, string)

BOF = bof()
HEAD = BOF + format_record(b"General") + format_record(b"0.00")
CELLS = (label(1, 1, b"a\tb\nc\\d")
         + label(2, 1, b"\xe9\x81\x80", align=2)          # é, undefined byte, €
         + integer(1, 2, 7)
         + colwidth(2, 2, 2775)
         + record(Id.EXTERNSHEET, b"\x00" * 9)                 # skipped
         + number(1, 3, 0.1, GENERAL, fmt=1)
         + number(2, 3, 1 / 3, GENERAL, fmt=1)
         + number(3, 3, 1e300, align=4, fmt=9))             # format 9: not defined
LAST = number(4, 1, -2.5, GENERAL, fmt=1)
WHOLE = HEAD + CELLS + LAST            # whole records, no EOF record
COMPLETE = WHOLE + EOF
CELL_LINES = (
    "1\t1\ttext\ta\\tb\\nc\\\\d\t0\tGeneral\tleft\n"
    "2\t1\ttext\t\u00e9\\x81\u20ac\t0\tGeneral\tcentre\n"
    "1\t2\tinteger\t7\t0\tGeneral\tright\n"
    "1\t3\tnumber\t0.1\t1\t0.00\tgeneral\n"
    "2\t3\tnumber\t0.3333333333333333\t1\t0.00\tgeneral\n"
    "3\t3\tnumber\t1e+300\t9\t\tfill\n")
LAST_LINE = "4\t1\tnumber\t-2.5\t1\t0.00\tgeneral\n"
TOO_SHORT_NUMBER = record(Id.NUMBER, b"\x00" * 9)

# name: (bytes, exit code of xlscheck FILE, lines it prints,
#        bytes after --complete (None: refused, file unchanged))
FILES = {
    "complete": (COMPLETE, 0, ["records: 13 whole, up to byte %d" % len(COMPLETE),
                               "cells: 7 (2 text, 1 integer, 4 number)",
                               "skipped records: 1", "  1 external reference (EXTERNSHEET)",
                               "column widths: 1", "  column 2: 2775 (10.84 characters)",
                               "number formats: 2", "  0: General", "  1: 0.00",
                               "end: EOF record: complete"],
                 COMPLETE),
    "complete, bytes after the EOF record": (
        COMPLETE + b"\x01\x02", 0, ["  2 bytes after it, which readers ignore"],
        COMPLETE + b"\x01\x02"),
    "unterminated": (WHOLE, 1, [
        "records: 12 whole, up to byte %d" % len(WHOLE),
        "end: no EOF record: unterminated (the file ends on a whole record)",
        "problem: the file ends at byte %d without an EOF record" % len(WHOLE),
        "mend: xlscheck --complete -- 'FILE' keeps the first %d bytes and appends the EOF record"
        % len(WHOLE)], COMPLETE),
    "torn in the body of the last record": (WHOLE + EOF[:0] + LAST[:7], 1, [
        "end: no EOF record: torn (the last 7 bytes are the start of a record)",
        "problem: the record at byte %d runs past the end of the file (7 bytes left)"
        % len(WHOLE)], WHOLE + EOF),
    "torn in the header of the last record": (HEAD + CELLS + LAST[:3], 1, [
        "cells: 6 (2 text, 1 integer, 3 number)",
        "end: no EOF record: torn (the last 3 bytes are the start of a record)"],
        HEAD + CELLS + EOF),
    "only a BOF record": (BOF, 1, ["records: 1 whole, up to byte 10"], BOF + EOF),
    "a too-short record before whole ones": (HEAD + TOO_SHORT_NUMBER + CELLS + EOF, 1, [
        "cells: 0 (0 text, 0 integer, 0 number)",
        "end: damaged at byte %d" % len(HEAD),
        "problem: the NUMBER record at byte %d is too short: its body has 9 bytes, "
        "it needs 15" % len(HEAD)], None),
    "a too-short last record": (WHOLE + TOO_SHORT_NUMBER, 1, [
        "end: damaged at byte %d" % len(WHOLE)], None),
    "a length more than its kind holds": (
        WHOLE + RECORD_START.pack(Id.LABEL, 600) + CELLS, 1, [
            "end: damaged at byte %d" % len(WHOLE),
            "problem: the record at byte %d runs past the end of the file (%d bytes left); "
            "its length is more than such a record holds" % (len(WHOLE), len(CELLS) + 4)],
        None),
    "a length more than any record holds": (
        WHOLE + RECORD_START.pack(Id.FONT, 4000) + CELLS, 1, [
            "end: damaged at byte %d" % len(WHOLE)], None),
    "empty": (b"", 1, ["end: damaged at byte 0", "problem: the file is empty"], None),
    "not starting with a BOF record": (CELLS + EOF, 1, [
        "problem: the file does not start with a BOF record (the record at byte 0 has id "
        "0x0004)"], None),
    "a torn BOF record": (BOF[:7], 1, [
        "problem: the record at byte 0 runs past the end of the file (7 bytes left)"], None),
    "a chart's BOF record": (bof(0x0020) + EOF, 1, [
        "problem: the BOF record at byte 0 is not a worksheet's (type 0x0020)"], None),
}
# Files of other formats, the commonest wrong inputs: name, first bytes, what it is.
FOREIGN = [
    ("an Excel 97-2003 workbook", b"\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1" + bytes(26104),
     "a compound document, the format of Excel 97-2003 workbooks"),
    ("an .xlsx workbook", b"PK\x03\x04\x14\x00\x06\x00" + bytes(600),
     "a zip archive, the format of Excel 2007 and later workbooks"),
    ("a CSV text", b"row;value\n1;2.5\n", "text (CSV or the like)"),
    ("a BIFF3 worksheet", record(0x0209, struct.pack("<HHH", 0, 0x0010, 0)) + EOF,
     "in the BIFF3 record layout of Excel 3.0"),
    ("a BIFF4 worksheet", record(0x0409, struct.pack("<HHH", 0, 0x0010, 0)) + EOF,
     "in the BIFF4 record layout of Excel 4.0"),
    ("a BIFF8 stream", record(0x0809, struct.pack("<HHHHII", 0x0600, 0x0005, 0, 0, 0, 0)) + EOF,
     "in the BIFF8 record layout of Excel 97-2003"),
    ("an OpenDocument spreadsheet",
     b"PK\x03\x04\x0a\x00" + bytes(20) + b"\x08\x00\x00\x00mimetype"
     b"application/vnd.oasis.opendocument.spreadsheetPK" + bytes(100),
     "a zip archive, the OpenDocument format of LibreOffice spreadsheets (.ods)"),
    ("a UTF-16 text", "row;value\n1;2,5\n".encode("utf-16"), "UTF-16 text (CSV or the like)"),
    ("a Lotus 1-2-3 worksheet", bytes.fromhex("0000020006040600080000000000") + bytes(40),
     "a Lotus 1-2-3 worksheet (.wk1)"),
    ("a dBASE table", bytes.fromhex("037c0511000000004100" "0b00") + bytes(20)
     + b"NAME" + bytes(7) + b"C" + bytes(4) + b"\x0a" + bytes(15) + b"\x0d\x1a",
     "a dBASE table (.dbf)"),
]
for name, data, what in FOREIGN:
    FILES[name] = (data, 1, ["end: not a worksheet in this layout",
                             "problem: the file is %s, which this reader does not read" % what],
                   None)


MANUAL_PAGE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                           "packaging", "man", "xlscheck.1.in")


def manual_synopsis():
    """The manual page's synopsis as it reads, one form a line."""
    with open(MANUAL_PAGE, encoding="utf-8") as f:
        page = f.read()
    section = page.split(".SH SYNOPSIS\n", 1)[1].split("\n.SH ", 1)[0]
    forms = [[]]
    for line in section.replace("\\-", "-").splitlines():
        macro, _, rest = line.partition(" ")
        if macro == ".br":
            forms.append([])
        elif macro in (".B", ".I"):
            forms[-1].append(" ".join(shlex.split(rest)))
        else:  # .RB, .BR and the like alternate fonts without spaces
            forms[-1].append("".join(shlex.split(rest)))
    return [" ".join(form) for form in forms]


def named_options(text):
    return set(re.findall(r"(?<![\w-])--[a-z]*", text))


def run(*args, **options):
    return subprocess.run([XLSCHECK, *args], capture_output=True, text=True, timeout=60,
                          **options)


def xlrd_cells(path):
    """The cells xlrd reads: (row, column, value), in row order."""
    sheet = xlrd.open_workbook(path, encoding_override="cp1252").sheet_by_index(0)
    return [(row, column, sheet.cell_value(row, column))
            for row in range(sheet.nrows) for column in range(sheet.ncols)
            if sheet.cell_type(row, column) != xlrd.XL_CELL_EMPTY]


class Folder(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name

    def tearDown(self):
        self.tmp.cleanup()

    def file(self, data, name="f.xls", mode=0o644):
        path = os.path.join(self.dir, name)
        with open(path, "wb") as f:
            f.write(data)
        os.chmod(path, mode)
        return path

    def read(self, path):
        with open(path, "rb") as f:
            return f.read()


class Usage(Folder):
    def test_arguments(self):
        missing = os.path.join(self.dir, "missing.xls")
        help_text = run("--help").stdout
        self.assertTrue(help_text.startswith("Usage: xlscheck [--cells | --complete | --xlsx OUT [--force]] [--codepage N] FILE\n"),
                        help_text)
        # The help and the manual page's synopsis name the same options.
        synopsis = manual_synopsis()
        self.assertTrue(all(form.startswith("xlscheck ") for form in synopsis), synopsis)
        usage = "\n".join(line for line in help_text.splitlines()
                          if line.startswith(("Usage:", "  xlscheck", "  --")))
        self.assertEqual(named_options(usage), named_options(" ".join(synopsis)), usage)
        # args: (exit code, stdout, stderr)
        cases = [
            (["--help"], 0, help_text, ""),
            (["-h"], 0, help_text, ""),
            (["--version"], 0, "xlscheck 1.0\n", ""),
            ([], 2, "", "xlscheck: missing FILE\n"
                        "Try 'xlscheck --help' for more information.\n"),
            (["--cells"], 2, "", "xlscheck: missing FILE\n"
                                 "Try 'xlscheck --help' for more information.\n"),
            (["--frobnicate", "a.xls"], 2, "", "xlscheck: unknown option '--frobnicate'\n"
                                                "Try 'xlscheck --help' for more information.\n"),
            (["a.xls", "b.xls"], 2, "", "xlscheck: more than one FILE ('b.xls')\n"
                                        "Try 'xlscheck --help' for more information.\n"),
            (["--cells", "--complete", "a.xls"], 2, "",
             "xlscheck: only one of --cells, --complete, --xlsx, --help, --version can be given "
             "(--complete)\nTry 'xlscheck --help' for more information.\n"),
            (["--help", "a.xls"], 2, "", "xlscheck: no FILE is taken with --help or --version\n"
                                         "Try 'xlscheck --help' for more information.\n"),
            ([missing], 2, "", "xlscheck: Cannot open file %s: No such file or directory\n"
                               % missing),
            (["--complete", missing], 2, "",
             "xlscheck: Cannot open file %s: No such file or directory\n" % missing),
            ([self.dir], 2, "", "xlscheck: Cannot open file %s: Not a regular file\n" % self.dir),
        ]
        for args, code, out, err in cases:
            with self.subTest(args=args):
                result = run(*args)
                self.assertEqual(result.returncode, code)
                self.assertEqual(result.stdout, out)
                self.assertEqual(result.stderr, err)

    def test_a_file_named_after_the_options(self):
        path = self.file(COMPLETE, name="--cells")
        result = subprocess.run([XLSCHECK, "--cells", "--", "--cells"], cwd=self.dir,
                                capture_output=True, text=True, timeout=60)
        self.assertEqual((result.returncode, result.stdout), (0, CELL_LINES + LAST_LINE))
        self.assertTrue(os.path.exists(path))


class Check(Folder):
    def test_each_kind_of_file(self):
        for name, (data, code, lines, _) in FILES.items():
            with self.subTest(name):
                path = self.file(data)
                result = run(path)
                self.assertEqual(result.returncode, code, result.stdout)
                self.assertEqual(result.stderr, "")
                printed = result.stdout.replace(path, "FILE").splitlines()
                self.assertEqual(printed[:2], ["file: FILE", "bytes: %d" % len(data)])
                for line in lines:
                    self.assertIn(line, printed)


# Another program's file of every cell kind: a formula =1+2 (cached 3), a
# formula with a text result and its STRING record, TRUE, #DIV/0!, a
# formatted blank, a number, a formula's cached TRUE and #N/A, and a record
# that holds no cell.
OTHER = (biff2_bof() + b"".join(format_record(f) for f in [b"General", b"0", b"0.00"])
         + formula(1, 1, 3.0)
         + formula(2, 1, ("text",)) + string(b"ab")
         + boolerr(3, 1, 1) + boolerr(4, 1, 7, is_error=True)
         + blank(5, 1, fmt=2, align=3)
         + number(6, 1, 1.5, GENERAL, fmt=0)
         + formula(7, 1, ("boolean", 1)) + formula(8, 1, ("error", 0x2A))
         + record(Id.EXTERNSHEET, b"\x00" * 9)
         + EOF)
OTHER_LINES = (
    "1\t1\tformula number\t3\t0\tGeneral\tgeneral\t=1+2\n"
    "2\t1\tformula text\tab\t0\tGeneral\tgeneral\t=1+2\n"
    "3\t1\tboolean\tTRUE\t0\tGeneral\tgeneral\n"
    "4\t1\terror\t#DIV/0!\t0\tGeneral\tgeneral\n"
    "5\t1\tblank\t\t2\t0.00\tright\n"
    "6\t1\tnumber\t1.5\t0\tGeneral\tgeneral\n"
    "7\t1\tformula boolean\tTRUE\t0\tGeneral\tgeneral\t=1+2\n"
    "8\t1\tformula error\t#N/A\t0\tGeneral\tgeneral\t=1+2\n")


class OtherPrograms(Folder):
    """Every cell record of the layout that other programs write is listed
    and counted, as xlrd reads it; records that hold no cell are named."""

    def test_the_summary_counts_every_kind_and_the_skipped_records(self):
        result = run(self.file(OTHER))
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        lines = result.stdout.splitlines()
        for line in ["cells: 8 (1 text, 0 integer, 2 number, 1 blank, 2 boolean, 2 error)",
                     "  formula results: 4 (1 text, 1 number, 1 boolean, 1 error)",
                     "skipped records: 1", "  1 external reference (EXTERNSHEET)", "end: EOF record: complete"]:
            self.assertIn(line, lines)

    def test_the_cells_as_xlrd_reads_them(self):
        path = self.file(OTHER)
        result = run("--cells", path)
        self.assertEqual((result.returncode, result.stdout, result.stderr), (0, OTHER_LINES, ""))
        # xlrd: numbers as floats, booleans 1/0, errors by code, blanks left out
        values = {"TRUE": 1, "FALSE": 0, "#DIV/0!": 7, "#N/A": 0x2A}
        listed = []
        for line in result.stdout.splitlines():
            row, column, kind, value = line.split("\t")[:4]
            if kind == "blank":
                continue
            if kind.endswith("text"):
                cell = value
            else:
                cell = values[value] if value in values else float(value)
            listed.append((int(row) - 1, int(column) - 1, cell))
        self.assertEqual(listed, xlrd_cells(path))

    def test_a_formula_without_its_string_is_damage(self):
        data = biff2_bof() + formula(1, 1, ("text",)) + number(2, 1, 1.0) + EOF
        result = run("--cells", self.file(data))
        self.assertEqual(result.returncode, 1)
        self.assertIn("the FORMULA record at byte 8 has a text result but no STRING record "
                      "after it (the record at byte 36 has id 0x0003)", result.stderr)


class Cells(Folder):
    def test_the_cells_of_a_complete_file(self):
        result = run("--cells", self.file(COMPLETE))
        self.assertEqual((result.returncode, result.stdout, result.stderr),
                         (0, CELL_LINES + LAST_LINE, ""))

    def test_the_cells_up_to_the_problem(self):
        torn = self.file(HEAD + CELLS + LAST[:5])
        result = run("--cells", torn)
        self.assertEqual((result.returncode, result.stdout), (1, CELL_LINES))
        self.assertEqual(result.stderr, "xlscheck: %s: the record at byte %d runs past the end "
                         "of the file (5 bytes left)\n" % (torn, len(HEAD + CELLS)))


class Complete(Folder):
    def test_each_kind_of_file(self):
        for name, (data, _, _, completed) in FILES.items():
            with self.subTest(name):
                path = self.file(data)
                result = run("--complete", path)
                if completed is None:
                    self.assertEqual(result.returncode, 1)
                    self.assertTrue(result.stderr.startswith(
                        "xlscheck: Cannot complete file %s: the " % path), result.stderr)
                    self.assertEqual(self.read(path), data)  # refused: unchanged
                else:
                    self.assertEqual(result.returncode, 0, result.stderr)
                    self.assertEqual(self.read(path), completed)
                    self.assertEqual(run(path).returncode, 0)
                self.assertEqual(os.listdir(self.dir), ["f.xls"])  # no file left beside it
                os.remove(path)

    def test_what_it_says(self):
        torn = self.file(HEAD + CELLS + LAST[:5])
        result = run("--complete", torn)
        self.assertEqual(result.stdout, "%s completed: kept %d bytes (11 records, 6 cells), "
                         "dropped the last 5 bytes, appended the EOF record\n"
                         % (torn, len(HEAD + CELLS)))
        self.assertEqual(run("--complete", torn).stdout, "%s is complete; left unchanged\n" % torn)

    def test_keeps_the_file_and_its_permissions(self):
        # A read-only file is refused unless root runs it (OtherUser below).
        modes = [0o664, 0o600, 0o2755] + ([0o444] if os.geteuid() == 0 else [])
        old = os.umask(0o077)
        try:
            for mode in modes:
                with self.subTest(mode=oct(mode)):
                    path = self.file(WHOLE, mode=mode)
                    inode = os.stat(path).st_ino
                    self.assertEqual(run("--complete", path).returncode, 0)
                    self.assertEqual(stat.S_IMODE(os.stat(path).st_mode), mode)
                    self.assertEqual(os.stat(path).st_ino, inode)
                    self.assertEqual(self.read(path), COMPLETE)
                    os.chmod(path, 0o644)
                    os.remove(path)
        finally:
            os.umask(old)

    def test_readers_ignore_what_a_stop_before_the_cut_leaves(self):
        # Stopped between writing the EOF record and cutting the file, the
        # completion leaves the completed file followed by the rest of the
        # torn record: xlscheck and xlrd read it as the completed file.
        whole = HEAD + integer(1, 2, 7) + number(2, 3, 0.1, GENERAL, fmt=1)
        completed = whole + EOF
        for torn in [3, 7, len(LAST) - 1]:  # bytes of the last record written
            with self.subTest(torn=torn):
                before = whole + LAST[:torn]
                stopped = completed + before[len(completed):]
                path, done = self.file(stopped), self.file(completed, name="done.xls")
                self.assertEqual(run(path).returncode, 0)
                self.assertEqual(run("--cells", path).stdout, run("--cells", done).stdout)
                self.assertEqual(xlrd_cells(path), xlrd_cells(done))
                self.assertTrue(xlrd_cells(path))

    def test_completes_the_target_of_a_link(self):
        target = self.file(WHOLE)
        link = os.path.join(self.dir, "link.xls")
        os.symlink("f.xls", link)
        self.assertEqual(run("--complete", link).returncode, 0)
        self.assertTrue(os.path.islink(link))
        self.assertEqual(self.read(target), COMPLETE)

    def test_leaves_a_file_that_a_writer_holds(self):
        path = self.file(WHOLE)
        with open(path, "rb") as held:
            fcntl.flock(held, fcntl.LOCK_EX)  # as the writer holds its open file
            result = run("--complete", path)
        self.assertEqual((result.returncode, result.stderr),
                         (2, "xlscheck: Cannot write file %s: another program has it open "
                             "for writing\n" % path))
        self.assertEqual(self.read(path), WHOLE)

    def test_leaves_the_file_when_the_new_one_cannot_be_written(self):
        path = self.file(WHOLE)

        def limit_file_size():  # writes beyond 100 bytes fail with EFBIG
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (100, 100))

        result = subprocess.run([XLSCHECK, "--complete", path], capture_output=True, text=True,
                                timeout=60, preexec_fn=limit_file_size)
        self.assertEqual((result.returncode, result.stderr),
                         (2, "xlscheck: Cannot write file %s: File too large\n" % path))
        self.assertEqual(self.read(path), WHOLE)
        self.assertEqual(os.listdir(self.dir), ["f.xls"])

    def test_completes_a_file_in_a_folder_that_takes_no_new_files(self):
        path = self.file(WHOLE)
        os.chmod(self.dir, 0o555)
        try:
            result = run("--complete", path)
        finally:
            os.chmod(self.dir, 0o755)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(self.read(path), COMPLETE)


class OtherUser(Folder):
    """--complete run by an unprivileged user with only that user's rights:
    a file the user may not write is refused; the owner, group, mode, inode
    and hard links of a completed file stay."""
    USER, GROUP = 4321, 4322

    def setUp(self):
        if os.geteuid() != 0 or shutil.which("setpriv") is None:
            self.skipTest("needs root and setpriv to run as another user")
        super().setUp()
        os.chmod(self.dir, 0o755)
        # The user's own folder, and a copy of xlscheck the user can run.
        self.folder = os.path.join(self.dir, "user")
        os.mkdir(self.folder)
        os.chown(self.folder, self.USER, self.USER)
        self.xlscheck = os.path.join(self.dir, "xlscheck")
        shutil.copy(XLSCHECK, self.xlscheck)
        os.chmod(self.xlscheck, 0o755)

    def complete_as_user(self, path, groups):
        who = ["--groups=" + ",".join(map(str, groups))] if groups else ["--clear-groups"]
        return subprocess.run(["setpriv", "--reuid=%d" % self.USER, "--regid=%d" % self.USER,
                               *who, self.xlscheck, "--complete", path],
                              capture_output=True, text=True, timeout=60)

    def test_only_what_the_user_may_write(self):
        # name: (owner, group, mode, the user's groups, completed)
        cases = {
            "root's read-only file in the user's folder": (0, 0, 0o644, [], False),
            "the user's own file": (self.USER, self.USER, 0o640, [], True),
            "a file of root that a group of the user's may write": (
                0, self.GROUP, 0o660, [self.GROUP], True),
        }
        for i, (name, (owner, group, mode, groups, completed)) in enumerate(cases.items()):
            with self.subTest(name):
                path = os.path.join(self.folder, "cut%d.xls" % i)
                link = os.path.join(self.folder, "link%d.xls" % i)
                with open(path, "wb") as f:
                    f.write(WHOLE)
                os.chown(path, owner, group)
                os.chmod(path, mode)
                os.link(path, link)
                before = os.stat(path)
                result = self.complete_as_user(path, groups)
                if completed:
                    self.assertEqual(result.returncode, 0, result.stderr)
                else:
                    self.assertEqual((result.returncode, result.stderr), (
                        2, "xlscheck: Cannot write file %s: Permission denied\n" % path))
                after = os.stat(path)
                self.assertEqual((after.st_ino, after.st_uid, after.st_gid, after.st_mode),
                                 (before.st_ino, owner, group, before.st_mode))
                self.assertEqual(after.st_nlink, 2)
                for name_ in (path, link):
                    self.assertEqual(self.read(name_), COMPLETE if completed else WHOLE)
                self.assertEqual(sorted(os.listdir(self.folder)),
                                 ["cut%d.xls" % i, "link%d.xls" % i])
                os.remove(path)
                os.remove(link)


class Memory(Folder):
    """Files larger than the reader takes are refused from their size and
    first bytes; memory that runs out gives a sentence. Run under an
    address-space limit far below the files' sizes."""
    LIMIT = 256 << 20

    def setUp(self):
        super().setUp()
        if run("--version", preexec_fn=self.limit).returncode != 0:
            self.skipTest("xlscheck does not start under an address-space limit "
                          "(a sanitizer build)")

    def limit(self):
        resource.setrlimit(resource.RLIMIT_AS, (self.LIMIT, self.LIMIT))

    def sparse(self, head, size):
        path = os.path.join(self.dir, "big.xls")
        with open(path, "wb") as f:
            f.write(head)
            f.truncate(size)
        return path

    def test_a_file_above_the_limit_is_refused_unread(self):
        size = 5 << 30
        too_large = "the file is too large (%d bytes; at most 4294967295)" % size
        # first bytes: what the file is said to be
        cases = [(b"", too_large), (BOF, too_large),
                 (b"PK\x03\x04", "the file is a zip archive, the format of Excel 2007 and "
                                  "later workbooks, which this reader does not read")]
        for head, problem in cases:
            with self.subTest(head=head):
                path = self.sparse(head, size)
                checked = run(path, preexec_fn=self.limit)
                self.assertEqual((checked.returncode, checked.stderr), (1, ""))
                self.assertIn("bytes: %d" % size, checked.stdout.splitlines())
                self.assertIn("problem: " + problem, checked.stdout.splitlines())
                listed = run("--cells", path, preexec_fn=self.limit)
                self.assertEqual((listed.returncode, listed.stderr),
                                 (1, "xlscheck: %s: %s\n" % (path, problem)))
                completed = run("--complete", path, preexec_fn=self.limit)
                self.assertEqual((completed.returncode, completed.stderr),
                                 (1, "xlscheck: Cannot complete file %s: %s\n" % (path, problem)))
                self.assertEqual(os.path.getsize(path), size)

    def test_a_file_larger_than_memory_is_walked_in_little(self):
        # a sheet of 1 GiB the reader takes, of BOF and DIMENSIONS records
        # and a torn one: its summary, listing and completion walk it block
        # by block
        size = 1 << 30
        path = self.sparse(BOF, size)
        problem = "the record at byte %d runs past the end of the file (2 bytes left)" % (
            size - 2)
        checked = run(path, preexec_fn=self.limit)
        self.assertEqual((checked.returncode, checked.stderr), (1, ""))
        self.assertIn("problem: " + problem, checked.stdout.splitlines())
        listed = run("--cells", path, preexec_fn=self.limit)
        self.assertEqual((listed.returncode, listed.stdout, listed.stderr),
                         (1, "", "xlscheck: %s: %s\n" % (path, problem)))
        result = run("--complete", path, preexec_fn=self.limit)
        records = 1 + (size - 2 - len(BOF)) // 4
        self.assertEqual((result.returncode, result.stdout, result.stderr), (
            0, "%s completed: kept %d bytes (%d records, 0 cells), dropped the last 2 bytes, "
               "appended the EOF record\n" % (path, size - 2, records), ""))
        self.assertEqual(os.path.getsize(path), size - 2 + len(EOF))
        with open(path, "rb") as f:
            self.assertEqual(f.read(len(BOF) + 4), BOF + bytes(4))
            f.seek(size - 2)
            self.assertEqual(f.read(), EOF)


class Output(Folder):
    def test_output_that_cannot_be_written_is_a_failure(self):
        path = self.file(COMPLETE)
        for args in [[path], ["--cells", path], ["--help"]]:
            with self.subTest(args=args), open("/dev/full", "w") as full:
                result = subprocess.run([XLSCHECK, *args], stdout=full, stderr=subprocess.PIPE,
                                        text=True, timeout=60)
                self.assertEqual((result.returncode, result.stderr), (
                    2, "xlscheck: Cannot write standard output: No space left on device\n"))


if __name__ == "__main__":
    XLSCHECK = os.path.abspath(sys.argv.pop(1))
    unittest.main()
