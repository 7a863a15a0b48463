"""xlscheck.exe --complete under wine, on files cut from a complete sample
written on Windows: what a killed writer leaves is completed, other damage
is refused and left as it was.

    complete_under_wine.py WINE64 XLSCHECK.exe SAMPLE.xls
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile

EOF = struct.pack("<HH", 0x000A, 0)


def record_starts(data):
    starts, at = [], 0
    while at + 4 <= len(data):
        starts.append(at)
        at += 4 + struct.unpack_from("<H", data, at + 2)[0]
    return starts


def main():
    wine, xlscheck, sample = sys.argv[1:]
    data = open(sample, "rb").read()
    assert data.endswith(EOF), "the sample has no EOF record"
    body = data[:-len(EOF)]
    last = record_starts(body)[-1]
    # name: (file, exit status, file afterwards)
    cases = {
        "unterminated": (body, 0, data),
        "torn": (body[:-3], 0, body[:last] + EOF),
        "complete": (data, 0, data),
        "damaged": (b"\x00\x00" + data[2:-len(EOF)], 1, b"\x00\x00" + data[2:-len(EOF)]),
    }
    env = dict(os.environ, WINEDEBUG="-all")
    folder = tempfile.mkdtemp()
    failures = []
    try:
        for name, (before, status, after) in cases.items():
            path = os.path.join(folder, name + ".xls")
            with open(path, "wb") as f:
                f.write(before)
            run = subprocess.run([wine, xlscheck, "--complete", "Z:" + path.replace("/", "\\")],
                                 env=env, capture_output=True, text=True, timeout=120)
            got = open(path, "rb").read()
            if run.returncode != status or got != after:
                failures.append("%s: exit %d (expected %d), %s\n%s%s" % (
                    name, run.returncode, status,
                    "file as expected" if got == after else "file differs",
                    run.stdout, run.stderr))
            leftovers = sorted(set(os.listdir(folder)) - {n + ".xls" for n in cases})
            if leftovers:
                failures.append("%s: left %s" % (name, leftovers))
            print("%s: exit %d" % (name, run.returncode))
    finally:
        shutil.rmtree(folder)
    if failures:
        sys.exit("\n".join(failures))


if __name__ == "__main__":
    main()
