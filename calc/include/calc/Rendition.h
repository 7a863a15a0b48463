// A worksheet file as LibreOffice Calc shows it in full: an .xlsx rendition.
//
// LibreOffice's import of the old worksheet record layout drops number
// formats, alignment and column widths; its .xlsx import keeps them. The
// rendition holds every cell as the file holds it (the last one written at
// a place wins), with the number format that the file's FORMAT records give
// its index (General when the file defines none of that index), its
// horizontal alignment, the texts converted from Windows-1252 to UTF-8,
// dates as numbers with their date format, and the column widths at the
// width Excel shows for the file.
#pragma once

#include <cstdint>
#include <string>

#include "excels/XlsReader.h"

namespace calc {

// The last column an .xlsx sheet holds (1-based).
inline constexpr std::int32_t kMaxXlsxColumn = 16384;

// Reads the worksheet file `fileName` for showing. Throws EFOpenError
// "Cannot open file <fileName>: <reason>" when it cannot be read, is damaged
// or unterminated (the reader's problem, which names no file), or holds a
// cell beyond kMaxXlsxColumn.
excels::TSheet ReadForShowing(const std::string& fileName);

// The width, in the characters of libxlsxwriter's worksheet_set_column, at
// which Excel and LibreOffice show a column whose file width is `units`
// (1/256 of a character, as a COLWIDTH record holds it). 0 hides the
// column.
double ColumnWidthInCharacters(std::uint16_t units);

// Writes `sheet` as the .xlsx workbook `path` (replacing its content; an
// existing file keeps its mode), its one sheet named as Excel names the
// sheet of the file `fileName` (the name without folder and extension)
// where .xlsx allows that name, else "Sheet1". libxlsxwriter's temporary
// files go to `tempFolder`. Throws EWriteError "Cannot write file <path>:
// <reason>", also when the file written is not whole (libxlsxwriter does
// not see a temporary file's writes fail on a full disk): "Cannot write
// file <path>: <part> is incomplete".
void WriteXlsx(const excels::TSheet& sheet, const std::string& fileName, const std::string& path,
               const std::string& tempFolder);

// Writes `sheet`, read from `fileName`, as a new read-only rendition (mode
// 0400, its size in its name) in the private folder of RenditionFolder.h
// (the one the Snap `snap` can read, when given), first removing
// renditions of earlier hand-offs that the spreadsheet program has had
// time to load; returns the rendition's full path. Throws EFCreateError or
// EWriteError, and then leaves no new rendition behind.
std::string WriteRendition(const excels::TSheet& sheet, const std::string& fileName,
                           const std::string& snap = {});

}  // namespace calc
