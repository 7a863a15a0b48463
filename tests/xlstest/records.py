"""The worksheet file's records, encoded byte for byte as the writer writes
them: a record is its id and body length (words), then the body; all
little-endian. Rows and columns are given 1-based and stored 0-based."""

import struct


class Id:
    """Record ids. Each record's body:"""
    DIMENSIONS = 0x0000  # first row, last row + 1, first column, last column + 1 (words)
    BLANK = 0x0001       # cell start: another program's
    BOOLERR = 0x0005     # cell start, value (byte), is an error (byte): another program's
    FORMULA = 0x0006     # cell start, cached result (8 bytes), flags (byte), length n (byte), n token bytes
    STRING = 0x0007      # length n (byte), n characters: the text result of the FORMULA before it
    INTEGER = 0x0002     # cell start, value 0..65535 (word)
    NUMBER = 0x0003      # cell start, value (double)
    LABEL = 0x0004       # cell start, length n (byte), n characters
    BOF_BIFF2 = 0x0009   # version, document type (words): BIFF2's own BOF
    EOF = 0x000A         # nothing
    FORMAT = 0x001E      # length n (byte), n characters
    COLWIDTH = 0x0024    # first column, last column (bytes), width in 1/256 characters (word)
    DATE1904 = 0x0022    # 1 for the 1904 date system (word): another program's
    FILEPASS = 0x002F    # key, hash (words): the file is encrypted
    EXTERNSHEET = 0x0017  # an external reference: another program's, not carried
    FONT = 0x0031        # never written by the writer: a record of another program
    CODEPAGE = 0x0042    # the texts' code page (word): 0x8000 for Mac Roman, 0x8001 for 1252
    BOF = 0x0809         # version, document type, zero (words): what the writer writes


RECORD_START = struct.Struct("<HH")    # id, body length
CELL_START = struct.Struct("<HHBBB")   # row, column, attribute byte 0 (0), format index, alignment code
WORKSHEET = 0x0010                     # the BOF record's document type

# Alignment codes (attribute byte 2).
GENERAL, LEFT, CENTRE, RIGHT, FILL = 0, 1, 2, 3, 4

# The writer's formats, in file order: a format's index is its position.
FORMATS = [b"General", b"0", b"0.00", b"# ### ##0", b"# ### ##0.00", b"yyyy/mm/dd"]
GENERAL_FORMAT, NUMBER_FORMAT, DATE_FORMAT = 0, 4, 5


def record(rid, body=b""):
    return RECORD_START.pack(rid, len(body)) + body


def bof(document_type=WORKSHEET):
    return record(Id.BOF, struct.pack("<HHH", 0, document_type, 0))


def biff2_bof():
    return record(Id.BOF_BIFF2, struct.pack("<HH", 0, WORKSHEET))


def dimensions():
    return record(Id.DIMENSIONS, struct.pack("<HHHH", 0, 0x7FFF, 0, 0x007E))


def date1904(on=True):
    return record(Id.DATE1904, struct.pack("<H", int(on)))


def codepage(number):
    """A CODEPAGE record of the Windows code page `number` (10000 stored as 0x8000)."""
    return record(Id.CODEPAGE, struct.pack("<H", 0x8000 if number == 10000 else number))


def filepass():
    return record(Id.FILEPASS, struct.pack("<HH", 0x1234, 0xABCD))


def format_record(text):
    return record(Id.FORMAT, bytes([len(text)]) + text)


def cell(rid, row, column, fmt, align, value):
    return record(rid, CELL_START.pack((row - 1) & 0xFFFF, (column - 1) & 0xFFFF, 0, fmt, align)
                  + value)


def label(row, column, text, align=LEFT, fmt=GENERAL_FORMAT):
    return cell(Id.LABEL, row, column, fmt, align, bytes([len(text)]) + text)


def integer(row, column, value, align=RIGHT, fmt=GENERAL_FORMAT):
    return cell(Id.INTEGER, row, column, fmt, align, struct.pack("<H", value))


def number(row, column, value, align=RIGHT, fmt=NUMBER_FORMAT):
    return cell(Id.NUMBER, row, column, fmt, align, struct.pack("<d", value))


def date(row, column, days, align=LEFT):
    return number(row, column, days, align, DATE_FORMAT)


def blank(row, column, fmt=GENERAL_FORMAT, align=GENERAL):
    return cell(Id.BLANK, row, column, fmt, align, b"")


def boolerr(row, column, value, is_error=False, align=GENERAL):
    """A boolean (value 0 or 1) or an error (value its code, 7 for #DIV/0!)."""
    return cell(Id.BOOLERR, row, column, GENERAL_FORMAT, align, bytes([value, int(is_error)]))


ONE_PLUS_TWO = bytes([0x1E, 1, 0, 0x1E, 2, 0, 0x03])   # tokens of =1+2: int 1, int 2, add


def formula(row, column, result, tokens=ONE_PLUS_TWO, align=GENERAL):
    """A formula with its cached result: a float, or the special forms
    ("text",) (a STRING record must follow), ("boolean", 0|1), ("error", code)."""
    if isinstance(result, float):
        cached = struct.pack("<d", result)
    else:
        form = {"text": 0, "boolean": 1, "error": 2}[result[0]]
        cached = bytes([form, 0, result[1] if len(result) > 1 else 0, 0, 0, 0, 0xFF, 0xFF])
    return cell(Id.FORMULA, row, column, GENERAL_FORMAT, align,
                cached + bytes([0, len(tokens)]) + tokens)


def string(text):
    return record(Id.STRING, bytes([len(text)]) + text)


def colwidth(first, last, units):
    return record(Id.COLWIDTH, struct.pack("<BBH", (first - 1) & 0xFF, (last - 1) & 0xFF, units))


def width_units(width):
    """The units the writer stores for a width of `width` characters."""
    return width * 255 + 225


def column_width(column, width):
    """The record the writer writes for `width` characters in `column`."""
    return colwidth(column, column, width_units(width))


# What the writer writes on opening a file (95 bytes) and on closing it.
HEADER = bof() + dimensions() + b"".join(format_record(f) for f in FORMATS)
EOF = record(Id.EOF)
