"""Reads the sample worksheet back with xlrd: values, types, formats,
alignment and column widths come back as written."""
import sys
import unittest

import xlrd

PATH = None


class XlrdReadsTheSample(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.book = xlrd.open_workbook(PATH, formatting_info=True,
                                      encoding_override="cp1252")
        cls.sheet = cls.book.sheet_by_index(0)

    def cell(self, row, col):
        return self.sheet.cell(row - 1, col - 1)

    def test_values_and_types(self):
        cases = [
            ((1, 1), xlrd.XL_CELL_TEXT, "abc"),
            ((1, 2), xlrd.XL_CELL_TEXT, "caf\u00e9 \u20ac"),
            ((1, 3), xlrd.XL_CELL_TEXT, ""),
            ((2, 1), xlrd.XL_CELL_NUMBER, 1234.0),
            ((2, 2), xlrd.XL_CELL_NUMBER, 70000.0),
            ((2, 3), xlrd.XL_CELL_NUMBER, -5.0),
            ((3, 1), xlrd.XL_CELL_NUMBER, 1.5),
            ((3, 2), xlrd.XL_CELL_NUMBER, 0.1),
            ((3, 3), xlrd.XL_CELL_NUMBER, 1e300),
            ((4, 1), xlrd.XL_CELL_DATE, 45306.0),
            ((300, 4), xlrd.XL_CELL_TEXT, "far"),
        ]
        for (row, col), ctype, value in cases:
            with self.subTest(row=row, col=col):
                cell = self.cell(row, col)
                self.assertEqual(cell.ctype, ctype)
                self.assertEqual(cell.value, value)

    def test_date_reads_as_the_day_written(self):
        value = self.cell(4, 1).value
        self.assertEqual(xlrd.xldate_as_tuple(value, self.book.datemode)[:3],
                         (2024, 1, 15))

    def test_number_formats(self):
        cases = [((1, 1), "General"), ((2, 1), "General"),
                 ((2, 2), "# ### ##0.00"), ((3, 1), "# ### ##0.00"),
                 ((4, 1), "yyyy/mm/dd")]
        for (row, col), fmt in cases:
            with self.subTest(row=row, col=col):
                xf = self.book.xf_list[self.cell(row, col).xf_index]
                self.assertEqual(self.book.format_map[xf.format_key].format_str, fmt)

    def test_alignment(self):
        cases = [((1, 1), 1), ((1, 2), 3), ((1, 3), 2), ((2, 1), 3),
                 ((3, 1), 3), ((4, 1), 1)]
        for (row, col), code in cases:
            with self.subTest(row=row, col=col):
                xf = self.book.xf_list[self.cell(row, col).xf_index]
                self.assertEqual(xf.alignment.hor_align, code)

    def test_column_widths(self):
        for col, width in [(1, 9), (2, 20), (3, 0)]:
            with self.subTest(col=col):
                self.assertEqual(self.sheet.colinfo_map[col - 1].width,
                                 width * 255 + 225)


if __name__ == "__main__":
    PATH = sys.argv.pop(1)
    unittest.main()
