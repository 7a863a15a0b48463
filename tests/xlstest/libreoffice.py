"""Real LibreOffice, run headless with a profile of its own, converting
worksheet files as a user would see them."""

import csv
import os
import pathlib
import subprocess

SOFFICE = "/usr/bin/soffice"  # the real one, whatever a test puts on PATH

# CSV filter options: comma, double quote, UTF-8, from line 1, default
# column types, English (US), ..., values raw (token 9 false) or as shown.
CSV_RAW = "csv:Text - txt - csv (StarCalc):44,34,76,1,,1033,false,true,false,false"
CSV_AS_SHOWN = "csv:Text - txt - csv (StarCalc):44,34,76,1,,1033,false,true,true,false"
FODS = "fods"  # flat OpenDocument spreadsheet: one XML file


def convert(documents, target, outdir, timeout=300):
    """Converts each of `documents` to `target` into `outdir`, with a new
    profile in outdir (so neither a running LibreOffice nor the user's
    profile is touched); returns the converted files' paths in order."""
    profile = pathlib.Path(os.path.abspath(outdir), "profile").as_uri()
    subprocess.run([SOFFICE, "-env:UserInstallation=" + profile, "--headless",
                    "--convert-to", target, "--outdir", outdir, *documents],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   timeout=timeout)
    extension = target.split(":")[0]
    return [os.path.join(outdir, os.path.splitext(os.path.basename(d))[0] + "." + extension)
            for d in documents]


def csv_rows(path):
    with open(path, encoding="utf-8", newline="") as f:
        return list(csv.reader(f))
