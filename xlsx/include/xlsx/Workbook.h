/// @file
/// A worksheet file as an .xlsx workbook that LibreOffice Calc shows in full.
///
/// LibreOffice's import of the old worksheet record layout drops number
/// formats, alignment and column widths; its .xlsx import keeps them. The
/// rendition holds every cell as the file holds it (the last one written at
/// a place wins): numbers to the bit (the shortest text that reads back as
/// the same double), texts converted to UTF-8 from the file's code page
/// (Windows-1252 unless a CODEPAGE record names another), booleans
/// as booleans, errors as errors, a formula as its text beside its cached
/// result (as its result alone when .xlsx text cannot say it), blanks with their
/// format; each with the number format that the file's FORMAT records give
/// its index (General when the file defines none of that index) and its
/// horizontal alignment; dates as numbers with their date format, in the
/// file's date system (the 1904 one when it says so); the sheet's
/// dimension; and the column widths at the width Excel shows for the
/// file. Of the sheet's look (TSheetLook) it holds the fonts, borders,
/// shading and protection of the cells' styles (a lock counts in a file
/// that protects its sheet or has XF records), row heights and styles,
/// default heights and widths, column styles, the view and window, the
/// printed page, defined names, protection, cell notes, calculation
/// settings, array formulas and tables of multiple operations (as data
/// tables). A number no
/// spreadsheet holds (NaN, infinity) becomes the error `#NUM!`, an error of a
/// code no program defines a blank.
#pragma once

#include <cstdint>
#include <string>

#include "excels/XlsReader.h"

namespace xlsx {

/// The last column an .xlsx sheet holds (1-based).
inline constexpr std::int32_t kMaxXlsxColumn = 16384;

/// Reads the worksheet file `fileName` for showing. Throws EFOpenError
/// "Cannot open file <fileName>: <reason>" when it cannot be read, is damaged
/// or unterminated (the reader's problem, which names no file), holds a
/// cell beyond kMaxXlsxColumn, or has its texts in a code page the system
/// does not convert ("Unknown code page <n>").
excels::TSheet ReadForShowing(const std::string& fileName);

/// Writes `sheet` as the .xlsx workbook `path` (replacing its content; an
/// existing file keeps its mode), its one sheet named as Excel names the
/// sheet of the file `fileName` (the name without folder and extension;
/// on Windows its long name, also where `fileName` is an 8.3 short name)
/// where .xlsx allows that name, else "Sheet1" (the folder ends at the
/// last "/"; on Windows also at a backslash or a drive's ":"). Its temporary files go
/// to `tempFolder`; cells beyond kMaxXlsxColumn are left out.
/// The file written is read back in full (every part parsed to its end)
/// and compared with `sheet`: the sheet's name and date system, every
/// cell, width and column style, every row's height and style, every cell
/// style's number format, alignment, font, fill, border and protection,
/// how many fonts, fills and borders there are, and how many defined
/// names and notes. Throws EConvertError "Unknown code page
/// <n>" when the system does not convert the code page of the sheet's
/// texts, before writing; EWriteError "Cannot write file
/// <path>: <reason>", also when the file read back differs: "Cannot write
/// file <path>: <part> is incomplete".
void WriteXlsx(const excels::TSheet& sheet, const std::string& fileName, const std::string& path,
               const std::string& tempFolder);

}  // namespace xlsx
