#include "calc/Rendition.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "WrittenXlsx.h"
#include "calc/RenditionFolder.h"
#include "platform/AnsiCodePage.h"
#include "platform/Ascii.h"
#include "platform/Errors.h"

namespace calc {
namespace {

using excels::TCell;
using excels::TSheet;

[[noreturn]] void RefuseWrite(const std::string& path, lxw_error error) {
  throw platform::EWriteError("Cannot write file " + path + ": " + lxw_strerror(error));
}

bool IsGeneral(std::string_view format) {
  return format.empty() || platform::AsciiLower(format) == "general";
}

// The file's alignment codes 0 to 3 (general, left, centred, right) and 4
// (fill); 5 to 7, which this record layout leaves undefined, as the later
// layouts define them.
lxw_format_alignments XlsxAlignment(std::uint8_t code) {
  static constexpr std::array<lxw_format_alignments, 8> kAlignments{
      LXW_ALIGN_NONE, LXW_ALIGN_LEFT,    LXW_ALIGN_CENTER,        LXW_ALIGN_RIGHT,
      LXW_ALIGN_FILL, LXW_ALIGN_JUSTIFY, LXW_ALIGN_CENTER_ACROSS, LXW_ALIGN_DISTRIBUTED};
  return kAlignments[code & 7];
}

// The workbook's cell formats, one per pair of number-format index and
// alignment code that a cell uses, made when first asked for.
class TCellFormats {
 public:
  TCellFormats(lxw_workbook* workbook, const TSheet& sheet) : workbook_(workbook), sheet_(sheet) {}

  // Null for a cell shown with General and general alignment.
  lxw_format* For(const TCell& cell) {
    const std::size_t key = std::size_t{cell.format} << 3 | (cell.alignment & 7);
    if (key >= made_.size()) made_.resize(key + 1);
    if (!made_[key]) made_[key] = Make(cell);
    return *made_[key];
  }

 private:
  lxw_format* Make(const TCell& cell) {
    const std::optional<std::string_view> format = sheet_.FormatOf(cell);
    const bool general = !format || IsGeneral(*format);
    const lxw_format_alignments alignment = XlsxAlignment(cell.alignment);
    if (general && alignment == LXW_ALIGN_NONE) return nullptr;
    lxw_format* made = workbook_add_format(workbook_);
    if (!general) format_set_num_format(made, platform::AnsiToUtf8(*format).c_str());
    if (alignment != LXW_ALIGN_NONE) format_set_align(made, alignment);
    return made;
  }

  lxw_workbook* workbook_;
  const TSheet& sheet_;
  std::vector<std::optional<lxw_format*>> made_;
};

// The cells to write: the last one written at each place, in row order.
std::vector<TCell> ShownCells(const TSheet& sheet) {
  std::vector<TCell> cells(sheet.cells.begin(), sheet.cells.end());
  const auto place = [](const TCell& cell) { return std::pair(cell.row, cell.column); };
  std::stable_sort(cells.begin(), cells.end(),
                   [&](const TCell& a, const TCell& b) { return place(a) < place(b); });
  // Of each run of cells at one place, keep its last (the last written).
  std::vector<TCell> shown;
  shown.reserve(cells.size());
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (i + 1 < cells.size() && place(cells[i]) == place(cells[i + 1])) continue;
    shown.push_back(cells[i]);
  }
  return shown;
}

// .xlsx texts read "_xHHHH_" as an escaped character (libxlsxwriter
// writes control characters so). A text that holds such a sequence itself
// gets its underscore escaped, "_x005F_", so that it reads back as written.
std::string EscapeEscapes(std::string text) {
  const auto isHex = [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  };
  for (std::size_t at = text.find("_x"); at != std::string::npos; at = text.find("_x", at + 1)) {
    if (text.size() - at < 7 || text[at + 6] != '_' ||
        !std::all_of(text.begin() + at + 2, text.begin() + at + 6, isHex))
      continue;
    text.insert(at + 1, "x005F_");
    at += 6;
  }
  return text;
}

// A NUL byte (possible in another program's file) as the escaped
// character "_x0000_": libxlsxwriter takes C strings, which end there.
std::string EscapeNuls(std::string text) {
  for (std::size_t at = text.find('\0'); at != std::string::npos; at = text.find('\0', at))
    text.replace(at, 1, "_x0000_");
  return text;
}

lxw_error WriteCell(lxw_worksheet* worksheet, const TCell& cell, lxw_format* format) {
  const auto row = static_cast<lxw_row_t>(cell.row - 1);
  const auto column = static_cast<lxw_col_t>(cell.column - 1);
  if (cell.kind == excels::TCellKind::kText) {
    const std::string text = EscapeNuls(EscapeEscapes(platform::AnsiToUtf8(cell.text)));
    return worksheet_write_string(worksheet, row, column, text.c_str(), format);
  }
  // A value no spreadsheet can hold (another program's NaN or infinity)
  // shows as the error Excel shows for it.
  if (!std::isfinite(cell.value))
    return worksheet_write_string(worksheet, row, column, "#NUM!", format);
  return worksheet_write_number(worksheet, row, column, cell.value, format);
}

// The width of each column, the last COLWIDTH record for it winning; a
// range may be given backwards.
std::vector<std::optional<std::uint16_t>> ColumnWidths(const TSheet& sheet) {
  std::vector<std::optional<std::uint16_t>> widths;
  for (const excels::TColWidth& range : sheet.colWidths) {
    const auto [first, last] = std::minmax(range.firstColumn, range.lastColumn);
    if (widths.size() < static_cast<std::size_t>(last)) widths.resize(last);
    for (std::int32_t column = first; column <= last; ++column) widths[column - 1] = range.width;
  }
  return widths;
}

// The sheet's name as Excel gives a sheet opened from a file: the file's
// name without its folder and extension, where .xlsx allows it; else
// "Sheet1".
std::string SheetName(const std::string& fileName) {
  const std::size_t slash = fileName.find_last_of('/');
  std::string name = fileName.substr(slash == std::string::npos ? 0 : slash + 1);
  if (const std::size_t dot = name.find_last_of('.'); dot != std::string::npos && dot > 0)
    name.resize(dot);
  const bool allowed = !name.empty() && name.size() <= 31 && name.front() != '\'' &&
                       name.back() != '\'' && std::all_of(name.begin(), name.end(), [](char c) {
                         return c >= ' ' && c < 0x7F &&
                                std::string_view("[]:*?/\\").find(c) == std::string_view::npos;
                       });
  return allowed ? name : "Sheet1";
}

struct TWorkbookCloser {
  void operator()(lxw_workbook* workbook) const { lxw_workbook_free(workbook); }
};

}  // namespace

excels::TSheet ReadForShowing(const std::string& fileName) {
  TSheet sheet = excels::InspectXlsFile(fileName);  // EFOpenError names the file
  const auto refuse = [&](const std::string& problem) {
    throw platform::EFOpenError("Cannot open file " + fileName + ": " + problem);
  };
  if (sheet.state != excels::TSheetState::kComplete) refuse(sheet.problem);
  for (const TCell& cell : sheet.cells) {
    if (cell.column > kMaxXlsxColumn)
      refuse("the cell at row " + std::to_string(cell.row) + ", column " +
             std::to_string(cell.column) + " lies beyond the last column (" +
             std::to_string(kMaxXlsxColumn) + ")");
  }
  return sheet;
}

// Excel keeps a column width as a number of characters of the default
// font's widest digit, padding included, in 1/256 of a character: the
// units of a COLWIDTH record (and of an .xlsx <col width>, times 256). It
// shows a column
//     pixels = floor((units + floor(128 / 7)) * 7 / 256)
// wide, 7 being the digit width of its default font in pixels (Calibri 11
// and Arial 10 alike), and its Column Width box gives (pixels - 5) / 7
// characters, 5 pixels being the cell's padding. The writer stores
// width * 255 + 225 units for a width of `width` characters: Excel shows
// that as width + 1/7 characters (width 20: 5325 units, 146 pixels, 20.14
// characters; width 9: 2520 units, 69 pixels, 9.14), so the characters
// asked for fit with a pixel to spare.
// libxlsxwriter's worksheet_set_column takes the number that Column Width
// box shows: W >= 1 characters become round(W * 7) + 5 pixels and smaller
// widths round(W * 12) pixels, stored in .xlsx units as Excel computes
// them. Giving it (pixels - 5) / 7, or pixels / 12 below 12 pixels, makes
// the .xlsx width show at exactly the pixels Excel shows for the file;
// LibreOffice reads .xlsx widths in the same digit units, so it shows the
// same number of characters.
double ColumnWidthInCharacters(std::uint16_t units) {
  const int pixels = (units + 128 / 7) * 7 / 256;
  return pixels >= 12 ? (pixels - 5) / 7.0 : pixels / 12.0;
}

void WriteXlsx(const TSheet& sheet, const std::string& fileName, const std::string& path,
               const std::string& tempFolder) {
  lxw_workbook_options options{};
  // Rows are streamed out as written, texts inline: ShownCells gives them
  // in row order, as this mode requires.
  options.constant_memory = LXW_TRUE;
  std::string tmpdir = tempFolder;
  options.tmpdir = tmpdir.data();
  std::unique_ptr<lxw_workbook, TWorkbookCloser> workbook(workbook_new_opt(path.c_str(), &options));
  if (!workbook) RefuseWrite(path, LXW_ERROR_MEMORY_MALLOC_FAILED);
  lxw_worksheet* worksheet = workbook_add_worksheet(workbook.get(), SheetName(fileName).c_str());
  if (!worksheet) RefuseWrite(path, LXW_ERROR_MEMORY_MALLOC_FAILED);

  const std::vector<std::optional<std::uint16_t>> widths = ColumnWidths(sheet);
  for (std::size_t column = 0; column < widths.size(); ++column) {
    if (!widths[column]) continue;
    const auto index = static_cast<lxw_col_t>(column);
    const lxw_error error = worksheet_set_column(worksheet, index, index,
                                                 ColumnWidthInCharacters(*widths[column]), nullptr);
    if (error != LXW_NO_ERROR) RefuseWrite(path, error);
  }

  TCellFormats formats(workbook.get(), sheet);
  for (const TCell& cell : ShownCells(sheet)) {
    const lxw_error error = WriteCell(worksheet, cell, formats.For(cell));
    if (error != LXW_NO_ERROR) RefuseWrite(path, error);
  }

  // workbook_close writes the file and frees the workbook, also on failure.
  const lxw_error error = workbook_close(workbook.release());
  if (error != LXW_NO_ERROR) RefuseWrite(path, error);
  CheckWrittenXlsx(path);  // a full disk can cut a part short unreported
}

std::string WriteRendition(const TSheet& sheet, const std::string& fileName,
                           const std::string& snap) {
  // Made and written through the folder's descriptor: a path swapped
  // after the folder's checks cannot redirect the write.
  const TFolder folder = RenditionFolder(snap);
  RemoveOldRenditions(folder);
  const std::string name = NewRenditionFile(folder);
  try {
    WriteXlsx(sheet, fileName, folder.PinnedPath(name), folder.PinnedPath(""));
    return SealRendition(folder, name);
  } catch (const platform::EWriteError& e) {
    folder.Remove(name);  // no half-written rendition is left behind
    throw NamedByPath(e, folder, name);
  } catch (...) {
    folder.Remove(name);
    throw;
  }
}

}  // namespace calc
