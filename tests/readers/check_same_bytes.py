"""The sample worksheet written by the C++ writer holds, byte for byte, the
records that the Python tests' own encoding gives for the same calls."""
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from xlstest.records import (  # noqa: E402
    CENTRE, EOF, GENERAL, HEADER, LEFT, RECORD_START, RIGHT, column_width, date, integer,
    label, number)

PATH = None

# make_sample's calls, in its order. The writer's alignments map to the
# file's codes (left 1, right 3, centre 2, any other value general); an
# integer outside 0..65535 becomes a NUMBER record.
EXPECTED = [
    HEADER,
    label(1, 1, b"abc", LEFT),
    label(1, 2, "caf\u00e9 \u20ac".encode("cp1252"), RIGHT),
    label(1, 3, b"", CENTRE),
    integer(2, 1, 1234),
    number(2, 2, 70000.0),
    number(2, 3, -5.0),
    number(3, 1, 1.5),
    number(3, 2, 0.1),
    number(3, 3, 1e300),
    date(4, 1, 45306.0),
    column_width(1, 9),
    column_width(2, 20),
    column_width(3, 0),
    label(300, 4, b"far", LEFT),
    integer(5, 1, 65535, CENTRE),
    number(5, 2, 65536.0, LEFT),
    number(5, 3, -2.5, CENTRE),
    date(5, 4, 45306.75, RIGHT),
    label(6, 1, b"general", GENERAL),
    label(6, 2, b"x" * 255, LEFT),
    column_width(256, 255),
    EOF,
]


def split_records(data):
    """The records of `data` in order; bytes after the last whole one last."""
    records = []
    while len(data) >= RECORD_START.size:
        size = RECORD_START.size + RECORD_START.unpack_from(data)[1]
        records.append(data[:size])
        data = data[size:]
    return records + [data] if data else records


class SameBytes(unittest.TestCase):
    def test_the_sample_is_the_toolkits_encoding(self):
        with open(PATH, "rb") as f:
            written = f.read()
        expected = b"".join(EXPECTED)
        header = len(HEADER)
        self.assertEqual(written[:header].hex(" "), HEADER.hex(" "))
        # Record by record, so a difference names its record.
        self.assertEqual([r.hex(" ") for r in split_records(written[header:])],
                         [r.hex(" ") for r in EXPECTED[1:]])
        self.assertEqual(written, expected)


if __name__ == "__main__":
    PATH = sys.argv.pop(1)
    unittest.main()
