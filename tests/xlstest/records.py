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


# The records of a sheet's look that other programs write, from the
# published description of the layout (the OpenOffice.org documentation of
# the Excel file format, BIFF2). Ids:
class LookId:
    ROW = 0x0008
    CALCCOUNT = 0x000C
    CALCMODE = 0x000D
    PRECISION = 0x000E
    REFMODE = 0x000F
    DELTA = 0x0010
    ITERATION = 0x0011
    PROTECT = 0x0012
    PASSWORD = 0x0013
    HEADER = 0x0014
    FOOTER = 0x0015
    NAME = 0x0018
    WINDOWPROTECT = 0x0019
    VERTICALPAGEBREAKS = 0x001A
    HORIZONTALPAGEBREAKS = 0x001B
    NOTE = 0x001C
    SELECTION = 0x001D
    COLUMNDEFAULT = 0x0020
    ARRAY = 0x0021
    DEFAULTROWHEIGHT = 0x0025
    LEFTMARGIN = 0x0026
    RIGHTMARGIN = 0x0027
    TOPMARGIN = 0x0028
    BOTTOMMARGIN = 0x0029
    PRINTHEADERS = 0x002A
    PRINTGRIDLINES = 0x002B
    WINDOW1 = 0x003D
    WINDOW2 = 0x003E
    PANE = 0x0041
    XF = 0x0043
    FONTCOLOR = 0x0045
    DEFCOLWIDTH = 0x0055


# Border bits of the third attribute byte (bits 3-6), as given to attributes().
BORDER_LEFT, BORDER_RIGHT, BORDER_TOP, BORDER_BOTTOM = 1, 2, 4, 8


def attributes(fmt=GENERAL_FORMAT, align=GENERAL, font=0, borders=0, shaded=False,
               locked=True, hidden=False):
    """A cell's three attribute bytes: protection (bit 6 locked, bit 7
    hidden), format (bits 0-5) and font (bits 6-7), alignment (bits 0-2),
    borders (bits 3-6) and shading (bit 7)."""
    return bytes([(0x40 if locked else 0) | (0x80 if hidden else 0),
                  (fmt & 0x3F) | (font & 3) << 6,
                  (align & 7) | (borders & 15) << 3 | (0x80 if shaded else 0)])


def styled_number(row, column, value, **look):
    """A NUMBER record with the attribute bytes attributes(**look) gives."""
    return record(Id.NUMBER, struct.pack("<HH", row - 1, column - 1) + attributes(**look)
                  + struct.pack("<d", value))


def font(name, height=200, bold=False, italic=False, underline=False, strikeout=False,
         outline=False, shadow=False):
    """FONT: height (twips), flags (bits 0-5: bold, italic, underline,
    strikeout, outline, shadow), name (length byte, bytes)."""
    flags = (bold | italic << 1 | underline << 2 | strikeout << 3 | outline << 4 | shadow << 5)
    return record(Id.FONT, struct.pack("<HHB", height, flags, len(name)) + name)


def fontcolor(index):
    """FONTCOLOR: the built-in palette's index of the FONT record before it."""
    return record(LookId.FONTCOLOR, struct.pack("<H", index))


def xf(font_index=0, fmt=GENERAL_FORMAT, locked=True, hidden=False, align=GENERAL, borders=0,
       shaded=False):
    """XF: font index, unused, format and protection, alignment, borders and shading."""
    return record(LookId.XF, bytes([font_index, 0,
                                    (fmt & 0x3F) | (0x40 if locked else 0) | (0x80 if hidden else 0),
                                    (align & 7) | (borders & 15) << 3 | (0x80 if shaded else 0)]))


def row_record(row, height=None, **look):
    """ROW: row, first column, last column + 1, height (twips; bit 15 the
    default), unused, has attributes, offset; then the attribute bytes and
    the XF index when `look` gives any."""
    body = struct.pack("<HHHHHBH", row - 1, 0, 0, 0x8000 if height is None else height, 0,
                       1 if look else 0, 0)
    return record(LookId.ROW, body + (attributes(**look) + b"\x00\x00" if look else b""))


def defaultrowheight(twips):
    return record(LookId.DEFAULTROWHEIGHT, struct.pack("<H", twips))


def defcolwidth(characters):
    return record(LookId.DEFCOLWIDTH, struct.pack("<H", characters))


def columndefault(first, last, **look):
    """COLUMNDEFAULT: first column, last column + 1, the attribute bytes of each."""
    return record(LookId.COLUMNDEFAULT, struct.pack("<HH", first - 1, last)
                  + attributes(**look) * (last - first + 1))


def window1(x, y, width, height, hidden=False):
    return record(LookId.WINDOW1, struct.pack("<HHHHB", x, y, width, height, int(hidden)))


def window2(formulas=False, grid=True, headings=True, frozen=False, zeros=True, top_row=1,
            left_column=1, grid_rgb=None):
    """WINDOW2: switches, the first row and column shown, the grid colour."""
    colour = (b"\x01\x00\x00\x00\x00" if grid_rgb is None
              else b"\x00" + bytes([grid_rgb >> 16, grid_rgb >> 8 & 0xFF, grid_rgb & 0xFF, 0]))
    return record(LookId.WINDOW2, bytes([formulas, grid, headings, frozen, zeros])
                  + struct.pack("<HH", top_row - 1, left_column - 1) + colour)


def pane(x, y, top_row, left_column, active=0):
    """PANE: split (frozen: columns and rows; else twips), first row and
    column of the other panes, the active pane (0 bottom right ... 3 top left)."""
    return record(LookId.PANE, struct.pack("<HHHHB", x, y, top_row - 1, left_column - 1, active))


def selection(active_row, active_column, ranges=(), pane_index=3):
    """SELECTION: pane, active cell, index of the active range, ranges
    (first row, last row, first column, last column)."""
    body = struct.pack("<BHHHH", pane_index, active_row - 1, active_column - 1, 0, len(ranges))
    for first_row, last_row, first_column, last_column in ranges:
        body += struct.pack("<HHBB", first_row - 1, last_row - 1, first_column - 1,
                            last_column - 1)
    return record(LookId.SELECTION, body)


def header(text):
    return record(LookId.HEADER, bytes([len(text)]) + text)


def footer(text):
    return record(LookId.FOOTER, bytes([len(text)]) + text)


def margin(rid, inches):
    """LEFTMARGIN, RIGHTMARGIN, TOPMARGIN or BOTTOMMARGIN (`rid`): inches."""
    return record(rid, struct.pack("<d", inches))


def switch(rid, on=True):
    """A record of one word that is a switch: PRINTHEADERS, PRINTGRIDLINES,
    PROTECT, WINDOWPROTECT, ITERATION."""
    return record(rid, struct.pack("<H", int(on)))


def word(rid, value):
    """A record of one word: CALCCOUNT, CALCMODE (0xFFFF automatic but for
    tables), PRECISION (0 as shown), REFMODE (0 R1C1), PASSWORD (the hash)."""
    return record(rid, struct.pack("<H", value & 0xFFFF))


def delta(value):
    return record(LookId.DELTA, struct.pack("<d", value))


def page_breaks(rid, starts):
    """HORIZONTALPAGEBREAKS (rows) or VERTICALPAGEBREAKS (columns): the
    0-based rows or columns a new page starts at."""
    return record(rid, struct.pack("<H", len(starts)) + b"".join(
        struct.pack("<H", s - 1) for s in starts))


def name(text, tokens, hidden=False, function=False, built_in=False):
    """NAME: flags (bit 0 hidden, bit 1 function, bit 5 built-in), shortcut,
    name length, formula length, name, formula tokens."""
    flags = int(hidden) | int(function) << 1 | int(built_in) << 5
    return record(LookId.NAME, struct.pack("<HBBB", flags, 0, len(text), len(tokens))
                  + text + tokens)


def note(row, column, text):
    """NOTE: row, column, text length, text (one record: at most 2048 bytes)."""
    return record(LookId.NOTE, struct.pack("<HHH", row - 1, column - 1, len(text)) + text)


def array(first_row, last_row, first_column, last_column, tokens):
    """ARRAY: range (rows as words, columns as bytes), flags, tokens (length byte)."""
    return record(LookId.ARRAY, struct.pack("<HHBBBB", first_row - 1, last_row - 1,
                                            first_column - 1, last_column - 1, 0, len(tokens))
                  + tokens)


def area_tokens(first_row, last_row, first_column, last_column):
    """The tokens of an absolute area ($A$1:$B$2): tArea, rows, columns."""
    return struct.pack("<BHHBB", 0x25, first_row - 1, last_row - 1, first_column - 1,
                       last_column - 1)


TABLEOP = 0x0036


def tableop(first_row, last_row, first_column, last_column, input_row, input_column):
    """TABLEOP: range, flags, unused, input row, input column, second input
    row and column (0 when there is one input)."""
    return record(TABLEOP, struct.pack("<HHBBBBHHHH", first_row - 1, last_row - 1,
                                       first_column - 1, last_column - 1, 0, 0, input_row - 1,
                                       input_column - 1, 0, 0))


TABLEOP2 = 0x0037
INPUTS_IN_ROW, TWO_INPUTS = 0x04, 0x08  # TABLEOP's flags


def table_operation(first_row, last_row, first_column, last_column, flags, first_input,
                    second_input=(1, 1)):
    """TABLEOP with its flags: the table's results, its (with TWO_INPUTS
    the row's) input cell and the column's input cell, each (row, column)."""
    return record(TABLEOP, struct.pack("<HHBBBBHHHH", first_row - 1, last_row - 1,
                                       first_column - 1, last_column - 1, flags, 0,
                                       first_input[0] - 1, first_input[1] - 1,
                                       second_input[0] - 1, second_input[1] - 1))


def tableop2(first_row, last_row, first_column, last_column, row_input, column_input):
    """TABLEOP2: range, flags, the row's input cell and the column's, each
    (row, column)."""
    return record(TABLEOP2, struct.pack("<HHBBBHHHH", first_row - 1, last_row - 1,
                                        first_column - 1, last_column - 1, 0, row_input[0] - 1,
                                        row_input[1] - 1, column_input[0] - 1,
                                        column_input[1] - 1))


def table_tokens(first_row, first_column):
    """tTbl: the table's first result cell, row (word) and column (byte)."""
    return struct.pack("<BHB", 0x02, first_row - 1, first_column - 1)
