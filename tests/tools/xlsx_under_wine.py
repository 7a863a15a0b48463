"""xlscheck.exe --xlsx under wine: the workbook it writes is the Linux
xlscheck's for the same file, part for part (docProps/core.xml aside);
names outside the system's code page reach it unchanged or are refused.

    xlsx_under_wine.py WINE64 XLSCHECK.exe LINUX_XLSCHECK SAMPLE.xls
"""
import os
import shutil
import subprocess
import sys
import tempfile
import zipfile

# What may differ between two runs: when the workbook was made.
UNCOMPARED = {"docProps/core.xml"}


def parts(path):
    with zipfile.ZipFile(path) as workbook:
        return {name: workbook.read(name) for name in workbook.namelist()
                if name not in UNCOMPARED}


def windows(path):
    return "Z:" + path.replace("/", "\\")


def main():
    wine, xlscheck, linux_xlscheck, sample = sys.argv[1:]
    env = dict(os.environ, WINEDEBUG="-all")
    folder = tempfile.mkdtemp()
    failures = []

    def run_windows(*args):
        return subprocess.run([wine, xlscheck, "--xlsx", *args], env=env,
                              capture_output=True, timeout=120)

    try:
        source = os.path.join(folder, "Sample.xls")
        shutil.copyfile(sample, source)
        linux_out = os.path.join(folder, "linux.xlsx")
        subprocess.run([linux_xlscheck, "--xlsx", linux_out, source], check=True,
                       capture_output=True, timeout=120)

        # The same workbook (the source's own name gives the sheet's).
        windows_out = os.path.join(folder, "windows.xlsx")
        run = run_windows(windows(windows_out), windows(source))
        if run.returncode != 0:
            failures.append("conversion: exit %d\n%s" % (run.returncode, run.stderr))
        elif parts(windows_out) != parts(linux_out):
            got, expected = parts(windows_out), parts(linux_out)
            failures.append("conversion: parts differ: %s" % sorted(
                name for name in set(got) | set(expected)
                if got.get(name) != expected.get(name)))

        # A name outside the code page reaches the program as itself (by
        # its short name), not as a look-alike ("Omega.xls", absent here).
        omega = os.path.join(folder, "\u03a9mega.xls")
        shutil.copyfile(sample, omega)
        accented = os.path.join(folder, "caf\u00e9.xlsx")
        run = run_windows(windows(accented), windows(omega))
        if run.returncode != 0 or not os.path.exists(accented):
            failures.append("\u03a9mega.xls to caf\u00e9.xlsx: exit %d, %s\n%s" % (
                run.returncode, sorted(os.listdir(folder)), run.stderr))

        # A new OUT whose own name does not convert is refused, naming it.
        before = sorted(os.listdir(folder))
        run = run_windows(windows(os.path.join(folder, "\u03a9ut.xlsx")), windows(source))
        if run.returncode != 2 or b"code page" not in run.stderr \
                or sorted(os.listdir(folder)) != before:
            failures.append("\u03a9ut.xlsx: exit %d, %s\n%s" % (
                run.returncode, sorted(os.listdir(folder)), run.stderr))
    finally:
        shutil.rmtree(folder)
    for failure in failures:
        print(failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
