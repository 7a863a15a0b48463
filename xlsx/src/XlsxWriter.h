// Writes an .xlsx workbook of one sheet: the zip archive of its five
// parts (eight with cell notes), through libzip. The sheet part is made as libzip compresses it,
// a piece at a time.
#pragma once

#include <cstdint>
#include <string>

#include "XlsxSheet.h"

namespace xlsx {

// Each part's name in the archive.
inline constexpr const char* kSheetPart = "xl/worksheets/sheet1.xml";
inline constexpr const char* kStylesPart = "xl/styles.xml";
inline constexpr const char* kWorkbookPart = "xl/workbook.xml";
// The notes' parts, when the sheet has notes.
inline constexpr const char* kSheetRelationsPart = "xl/worksheets/_rels/sheet1.xml.rels";
inline constexpr const char* kCommentsPart = "xl/comments1.xml";
inline constexpr const char* kDrawingPart = "xl/drawings/vmlDrawing1.vml";

// Writes `content` as the new .xlsx workbook `path` (libzip writes a
// temporary file beside it and renames it to `path`), a step towards the
// file `target`. Throws EWriteError "Cannot write file <target>: <reason>".
void WriteXlsxArchive(const TXlsxContent& content, const std::string& path,
                      const std::string& target);

// Writes `content` as the .xlsx workbook `path`, as WriteXlsx (Workbook.h)
// writes a sheet.
void WriteXlsxContent(const TXlsxContent& content, const std::string& path,
                      const std::string& tempFolder);

// A cell's place as .xlsx names it ("A1", "XFD1048576").
std::string CellReference(std::int32_t row, std::int32_t column);

// A range as .xlsx names it ("A1:B2", "C3" for one cell).
std::string RangeReference(const excels::TRange& range);

// The shortest text that reads back as exactly `value` (finite); -0 as
// "-0.0".
std::string NumberText(double value);

}  // namespace xlsx
