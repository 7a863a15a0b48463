"""xlscheck against what lies outside it, run as a subprocess: the signals
of a file-size limit and of a reader that stops reading, standard output
that fails, and file names that hold control characters, terminal escapes,
shell syntax or bytes that are no UTF-8."""
import os
import re
import resource
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from xlstest.records import EOF, HEADER, RECORD_START, Id, integer, label  # noqa: E402

XLSCHECK = None

WHOLE = HEADER + label(1, 1, b"a") + integer(1, 2, 7)   # no EOF record
COMPLETE = WHOLE + EOF
TORN = WHOLE + integer(2, 2, 8)[:3]                    # 3 bytes of a record
DAMAGED = WHOLE + RECORD_START.pack(Id.LABEL, 600)
# More cells than a pipe holds, so that the listing outlasts its reader.
MANY = HEADER + b"".join(integer(i // 200 + 1, i % 200 + 1, i) for i in range(20000)) + EOF


class Folder(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = os.fsencode(self.tmp.name)

    def tearDown(self):
        self.tmp.cleanup()

    def file(self, data, name=b"f.xls"):
        path = os.path.join(self.dir, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def read(self, path):
        with open(path, "rb") as f:
            return f.read()


def file_size_limit(size):
    # SIGXFSZ stays at its default: subprocess restores it in the child,
    # as a shell's `ulimit -f` leaves it.
    return lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (size, size))


class SignalsAndStatuses(Folder):
    def run_with(self, how, args):
        """xlscheck ARGS with standard output as `how` says; returns the
        exit status and standard error."""
        command = [XLSCHECK, *args]
        if how == "output full":
            with open("/dev/full", "wb") as full:
                done = subprocess.run(command, stdout=full, stderr=subprocess.PIPE, timeout=60)
            return done.returncode, done.stderr
        if how == "output closed":  # the reader went before it started
            read_end, write_end = os.pipe()
            os.close(read_end)
            try:
                done = subprocess.run(command, stdout=write_end, stderr=subprocess.PIPE,
                                      timeout=60)
            finally:
                os.close(write_end)
            return done.returncode, done.stderr
        if how == "reader stops":  # `| head -1`
            with subprocess.Popen(command, stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE) as process:
                process.stdout.readline()
                process.stdout.close()
                error = process.stderr.read()
                return process.wait(timeout=60), error
        done = subprocess.run(command, capture_output=True, timeout=60,
                              preexec_fn=file_size_limit(how))
        return done.returncode, done.stderr

    def test_each_case(self):
        too_large = "Cannot write file {file}: File too large"
        broken = "Cannot write standard output: Broken pipe"
        full = "Cannot write standard output: No space left on device"
        # name: (args, file, how: a file-size limit or what standard output
        #        does, exit status, start of the error, the file afterwards)
        cases = {
            "--complete, limit at the old end": (
                ["--complete"], WHOLE, len(WHOLE), 2, too_large, WHOLE),
            "--complete, limit inside the EOF record": (
                ["--complete"], WHOLE, len(WHOLE) + 2, 2, too_large, WHOLE),
            "--complete, limit one byte short of the EOF record": (
                ["--complete"], WHOLE, len(WHOLE) + 3, 2, too_large, WHOLE),
            "--complete of a torn file, the EOF record past the limit": (
                ["--complete"], TORN, len(TORN), 2, too_large, TORN),
            "--complete, output full": (["--complete"], WHOLE, "output full", 0, full, COMPLETE),
            "--complete, output closed": (
                ["--complete"], WHOLE, "output closed", 0, broken, COMPLETE),
            "--complete of a complete file, output closed": (
                ["--complete"], COMPLETE, "output closed", 0, broken, COMPLETE),
            "--complete refused, output closed": (
                ["--complete"], DAMAGED, "output closed", 1, "Cannot complete file {file}: ", DAMAGED),
            "--cells, reader stops after a line": (
                ["--cells"], MANY, "reader stops", 2, broken, MANY),
            "--cells, output closed": (["--cells"], WHOLE, "output closed", 2, broken, WHOLE),
            "check, output closed": ([], WHOLE, "output closed", 2, broken, WHOLE),
        }
        for name, (args, data, how, status, error, after) in cases.items():
            with self.subTest(name):
                path = self.file(data)
                code, stderr = self.run_with(how, [*args, path])
                self.assertEqual(code, status, stderr)
                expected = "xlscheck: " + error.format(file=os.fsdecode(path))
                self.assertTrue(stderr.decode().startswith(expected), stderr)
                self.assertEqual(stderr.count(b"\n"), 1, stderr)
                self.assertEqual(self.read(path), after)


class Names(Folder):
    """Names as xlscheck prints them: on one line, no byte a terminal acts
    on; the mend line a working command."""
    # name: as printed
    NAMES = {
        b"plain.xls": "plain.xls",
        "Grüße €.xls".encode(): "Grüße €.xls",
        b"it's here.xls": "it's here.xls",
        b"-n.xls": "-n.xls",
        b"a\nend: EOF record: complete": "a\\nend: EOF record: complete",
        b"tab\there\r.xls": "tab\\there\\r.xls",
        b"\x1b]0;title\x07.xls": "\\x1B]0;title\\x07.xls",
        b"\x1b[2J.xls": "\\x1B[2J.xls",
        b"\xc2\x9b2J.xls": "\\x9B2J.xls",        # the C1 form of the same
        b"\xff\xfe.xls": "\\xFF\\xFE.xls",       # no UTF-8
        b"back\\slash.xls": "back\\\\slash.xls",
        b"$(touch owned) `touch owned`.xls": "$(touch owned) `touch owned`.xls",
    }

    def setUp(self):
        super().setUp()
        self.bin = os.path.join(self.dir, b"bin")
        os.mkdir(self.bin)
        os.symlink(os.fsencode(XLSCHECK), os.path.join(self.bin, b"xlscheck"))
        self.work = os.path.join(self.dir, b"work")
        os.mkdir(self.work)

    def xlscheck(self, *args):
        return subprocess.run([XLSCHECK, *args], cwd=self.work, capture_output=True, timeout=60)

    def assertPrintable(self, output):
        text = output.decode("utf-8")  # all of it UTF-8
        self.assertFalse(re.search("[\x00-\x09\x0b-\x1f\x7f-\x9f]", text), text)

    def test_each_name(self):
        plain_lines = None
        for name, printed in self.NAMES.items():
            with self.subTest(name=name):
                self.file(WHOLE, os.path.join(b"work", name))
                checked = self.xlscheck("--", name)
                self.assertEqual(checked.returncode, 1, checked.stderr)
                self.assertPrintable(checked.stdout)
                lines = checked.stdout.decode().splitlines()
                self.assertEqual(lines[0], "file: " + printed)
                plain_lines = plain_lines or len(lines)
                self.assertEqual(len(lines), plain_lines)  # no forged line

                missing = self.xlscheck("--cells", "--", name + b".gone")
                self.assertPrintable(missing.stderr)
                self.assertEqual(missing.stderr.decode(), "xlscheck: Cannot open file %s.gone: "
                                 "No such file or directory\n" % printed)

                # The mend line, run by a shell, completes the file.
                mend = re.fullmatch(r"mend: (xlscheck --complete -- .*) keeps the first "
                                    r"\d+ bytes and appends the EOF record", lines[-1])
                self.assertTrue(mend, lines[-1])
                env = dict(os.environ, PATH=os.fsdecode(self.bin) + ":/usr/bin:/bin")
                mended = subprocess.run(["bash", "-c", mend.group(1)], cwd=self.work, env=env,
                                        capture_output=True, timeout=60)
                self.assertEqual(mended.returncode, 0, mended.stderr)
                self.assertPrintable(mended.stdout)
                self.assertTrue(mended.stdout.decode().startswith(printed + " completed: "),
                                mended.stdout)
                self.assertEqual(self.read(os.path.join(self.work, name)), COMPLETE)
                self.assertEqual(sorted(os.listdir(self.work)), [name])
                os.remove(os.path.join(self.work, name))


if __name__ == "__main__":
    XLSCHECK = os.path.abspath(sys.argv.pop(1))
    unittest.main()
