// An .xlsx workbook as written, read back in full.
//
// A write can fail unseen (a full disk cuts a temporary file short, a
// later write fits again) and leave a workbook that is well-formed zip
// and XML yet holds less than was written; the read-back compares every
// cell and width with what was meant.
#pragma once

#include <string>

#include "XlsxSheet.h"

namespace xlsx {

// Reads the workbook `path` back with libzip, inflating each part to its
// end in bounded pieces (libzip checks its size and checksum), parses each
// XML part to its end with expat, and compares the sheet's name and date
// system, every cell (its place, kind, value to the bit, text, formula,
// array range, data table and style), every column width and style, every row's
// height and style, every cell style (number format, alignment, font,
// fill, border, protection), the number of fonts, fills and borders, and
// the number of defined names and notes with `content`. Throws EWriteError
// "Cannot write file <path>: <part> is incomplete" on any difference ("the
// workbook is incomplete" when its zip directory is not whole).
void CheckWrittenXlsx(const std::string& path, const TXlsxContent& content);

}  // namespace xlsx
