"""A stand-in `soffice` for the hand-off: put first on PATH, it keeps the
arguments it is started with and a copy of the document it is handed (its
last argument), and ends at once."""

import os
import time

SCRIPT = """#!/bin/sh
for document; do :; done
cp -- "$document" "$STANDIN_RECORD/document.xlsx"
printf '%s\\0' "$@" > "$STANDIN_RECORD/args.part"
mv "$STANDIN_RECORD/args.part" "$STANDIN_RECORD/args"
"""


def install(folder, name="soffice"):
    """Makes the stand-in in `folder`; returns the environment entries that
    put it first on PATH, give the program a desktop of its own with no
    default application for spreadsheets (so the stand-in is what is
    started, whatever this machine's desktop prefers), and tell the
    stand-in where to keep what it is given."""
    bin_dir = os.path.join(folder, "bin")
    record = os.path.join(folder, "record")
    desktop = os.path.join(folder, "desktop")
    for made in (bin_dir, record, desktop):
        os.makedirs(made, mode=0o700)
    program = os.path.join(bin_dir, name)
    with open(program, "w") as f:
        f.write(SCRIPT)
    os.chmod(program, 0o700)
    return {"PATH": bin_dir + ":/usr/bin:/bin", "STANDIN_RECORD": record,
            "XDG_CONFIG_HOME": desktop, "XDG_CONFIG_DIRS": desktop,
            "XDG_DATA_HOME": desktop, "XDG_DATA_DIRS": desktop}


def handed(record, timeout=20):
    """Waits until the stand-in that keeps its record in `record` (the
    STANDIN_RECORD of install) has run; returns its arguments and the path
    of its copy of the document."""
    args_file = os.path.join(record, "args")
    deadline = time.monotonic() + timeout
    while not os.path.exists(args_file):
        if time.monotonic() > deadline:
            raise AssertionError("the stand-in soffice was not started")
        time.sleep(0.05)
    with open(args_file, "rb") as f:
        args = f.read().split(b"\0")[:-1]
    return [a.decode() for a in args], os.path.join(record, "document.xlsx")
