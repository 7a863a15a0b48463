#include "XlsxWriter.h"

#include <zip.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "ZipFile.h"
#include "platform/Errors.h"

namespace xlsx {
namespace {

constexpr std::size_t kPiece = std::size_t{64} * 1024;  // sheet XML made at a time

// The sheet part's deflate level. libzip's default, zlib's 9, spends most
// of a conversion in zlib for a part a few percent smaller. On a sheet of
// a million numbers level 1 deflates 2.6 times faster than level 6 (7 times
// faster than 9) and its part is an eighth larger than level 6's: the
// conversion then costs about what gzip -6 of its sheet XML costs.
constexpr zip_uint32_t kSheetCompression = 1;

constexpr std::string_view kDeclaration =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\n";
constexpr std::string_view kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr std::string_view kRelations =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// `text` with the characters XML gives a meaning to as references.
std::string XmlEscaped(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&': escaped += "&amp;"; break;
      case '<': escaped += "&lt;"; break;
      case '>': escaped += "&gt;"; break;
      case '"': escaped += "&quot;"; break;
      default: escaped += c;
    }
  }
  return escaped;
}

bool IsHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// A text as an .xlsx cell holds it. .xlsx reads "_xHHHH_" as the character
// HHHH: control characters, which XML does not hold (a CR it reads as a
// LF), are written so; an underscore that starts such a sequence in the
// text itself is written "_x005F_", so that the text reads back as it is.
std::string CellText(std::string_view text) {
  std::string written;
  written.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    const bool escapeLike = c == '_' && text.size() - i >= 7 && text[i + 1] == 'x' &&
                            text[i + 6] == '_' &&
                            std::all_of(text.begin() + i + 2, text.begin() + i + 6, IsHex);
    if (escapeLike || (c < 0x20 && c != '\t' && c != '\n') || c == 0x7F) {
      static constexpr char kHex[] = "0123456789ABCDEF";
      written += "_x00";
      written += kHex[c >> 4];
      written += kHex[c & 15U];
      written += '_';
    } else {
      written += static_cast<char>(c);
    }
  }
  return XmlEscaped(written);
}

std::string ContentTypes() {
  const std::string type = "application/vnd.openxmlformats-officedocument.spreadsheetml.";
  return std::string(kDeclaration) +
         R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
         R"(<Default Extension="rels" )"
         R"(ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
         R"(<Default Extension="xml" ContentType="application/xml"/>)"
         R"(<Override PartName="/xl/workbook.xml" ContentType=")" +
         type + R"(sheet.main+xml"/>)" +
         R"(<Override PartName="/xl/worksheets/sheet1.xml" ContentType=")" + type +
         R"(worksheet+xml"/>)" + R"(<Override PartName="/xl/styles.xml" ContentType=")" + type +
         R"(styles+xml"/>)" + "</Types>\n";
}

std::string Relationship(std::string_view id, std::string_view type, std::string_view target) {
  return R"(<Relationship Id=")" + std::string(id) + R"(" Type=")" + std::string(kRelations) + "/" +
         std::string(type) + R"(" Target=")" + std::string(target) + R"("/>)";
}

std::string Relationships(const std::string& relationships) {
  return std::string(kDeclaration) +
         R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)" +
         relationships + "</Relationships>\n";
}

// The 1904 date system is the workbook's: its dates' serials count from
// 1904-01-01.
std::string Workbook(const std::string& sheetName, bool date1904) {
  return std::string(kDeclaration) + R"(<workbook xmlns=")" + std::string(kMain) +
         R"(" xmlns:r=")" + std::string(kRelations) + R"(">)" +
         (date1904 ? R"(<workbookPr date1904="1"/>)" : "") +
         R"(<bookViews><workbookView/></bookViews><sheets><sheet name=")" + XmlEscaped(sheetName) +
         R"(" sheetId="1" r:id="rId1"/></sheets></workbook>)" + "\n";
}

// A colour as .xlsx writes it: opaque ARGB in hexadecimal.
std::string Rgb(std::uint32_t rgb) {
  char text[9];
  std::snprintf(text, sizeof text, "FF%06X", static_cast<unsigned>(rgb & 0xFFFFFF));
  return text;
}

std::string FontXml(const TXlsxFont& font) {
  std::string text = "<font>";
  if (font.bold) text += "<b/>";
  if (font.italic) text += "<i/>";
  if (font.strikeout) text += "<strike/>";
  if (font.outline) text += "<outline/>";
  if (font.shadow) text += "<shadow/>";
  if (font.underline) text += "<u/>";
  text += R"(<sz val=")" + NumberText(font.height / 20.0) + R"("/>)";
  if (font.rgb) text += R"(<color rgb=")" + Rgb(*font.rgb) + R"("/>)";
  if (!font.name.empty()) text += R"(<name val=")" + XmlEscaped(font.name) + R"("/>)";
  if (font.family) text += R"(<family val=")" + std::to_string(*font.family) + R"("/>)";
  return text + "</font>";
}

// A thin line on each side the kBorder* bits name, in the automatic colour.
std::string BorderXml(std::uint8_t bits) {
  std::string text = "<border>";
  const std::pair<std::uint8_t, const char*> sides[] = {{excels::kBorderLeft, "left"},
                                                        {excels::kBorderRight, "right"},
                                                        {excels::kBorderTop, "top"},
                                                        {excels::kBorderBottom, "bottom"}};
  for (const auto& [bit, side] : sides) {
    text += std::string("<") + side;
    text += (bits & bit) != 0 ? R"( style="thin"/>)" : "/>";
  }
  return text + "<diagonal/></border>";
}

std::string CellXfXml(const TXlsxStyle& style, int formatId) {
  const std::string_view alignment = XlsxAlignmentName(style.alignment);
  const std::uint32_t fill = style.shaded ? kShadedFill : 0;
  const bool protection = !style.locked || style.hidden;
  std::string xf = R"(<xf numFmtId=")" + std::to_string(formatId) + R"(" fontId=")" +
                   std::to_string(style.font) + R"(" fillId=")" + std::to_string(fill) +
                   R"(" borderId=")" + std::to_string(style.border) + R"(" xfId="0")";
  if (formatId != 0) xf += R"( applyNumberFormat="1")";
  if (style.font != 0) xf += R"( applyFont="1")";
  if (fill != 0) xf += R"( applyFill="1")";
  if (style.border != 0) xf += R"( applyBorder="1")";
  if (!alignment.empty()) xf += R"( applyAlignment="1")";
  if (protection) xf += R"( applyProtection="1")";
  if (alignment.empty() && !protection) return xf + "/>";
  xf += ">";
  if (!alignment.empty()) xf += R"(<alignment horizontal=")" + std::string(alignment) + R"("/>)";
  if (protection) {
    xf += "<protection";
    if (!style.locked) xf += R"( locked="0")";
    if (style.hidden) xf += R"( hidden="1")";
    xf += "/>";
  }
  return xf + "</xf>";
}

// Number formats other than General get ids from 164 on, where .xlsx
// starts the ids of a workbook's own formats. Excel keeps the first two
// fills for itself (none and gray125), so a shaded cell's fill is a third.
// The file layout's shading is a sparse grey dot pattern (LibreOffice and
// Gnumeric read it as 12.5% grey): gray125 in black on white says it.
std::string Styles(const TXlsxStyles& made) {
  std::string formats, xfs;
  int formatCount = 0;
  for (const TXlsxStyle& style : made.styles()) {
    int id = 0;
    if (!IsGeneralFormat(style.format)) {
      id = 164 + formatCount++;
      formats += R"(<numFmt numFmtId=")" + std::to_string(id) + R"(" formatCode=")" +
                 XmlEscaped(style.format) + R"("/>)";
    }
    xfs += CellXfXml(style, id);
  }
  std::string text =
      std::string(kDeclaration) + R"(<styleSheet xmlns=")" + std::string(kMain) + R"(">)";
  if (formatCount > 0)
    text += R"(<numFmts count=")" + std::to_string(formatCount) + R"(">)" + formats + "</numFmts>";
  text += R"(<fonts count=")" + std::to_string(made.fonts().size()) + R"(">)";
  for (const TXlsxFont& font : made.fonts()) text += FontXml(font);
  text += R"(</fonts><fills count=")" + std::string(made.shaded() ? "3" : "2") +
          R"("><fill><patternFill patternType="none"/></fill>)"
          R"(<fill><patternFill patternType="gray125"/></fill>)";
  if (made.shaded())
    text += R"(<fill><patternFill patternType="gray125"><fgColor rgb="FF000000"/>)"
            R"(<bgColor rgb="FFFFFFFF"/></patternFill></fill>)";
  text += R"(</fills><borders count=")" + std::to_string(made.borders().size()) + R"(">)";
  for (const std::uint8_t bits : made.borders()) text += BorderXml(bits);
  text += R"(</borders><cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" )"
          R"(borderId="0"/></cellStyleXfs>)";
  text +=
      R"(<cellXfs count=")" + std::to_string(made.styles().size()) + R"(">)" + xfs + "</cellXfs>";
  text += R"(<cellStyles count="1"><cellStyle name="Normal" xfId="0" builtinId="0"/>)"
          "</cellStyles></styleSheet>\n";
  return text;
}

// A width of 0 hides the column.
std::string Columns(const std::vector<std::optional<std::uint16_t>>& widths) {
  std::string text;
  for (std::size_t i = 0; i < widths.size(); ++i) {
    if (!widths[i]) continue;
    const std::string column = std::to_string(i + 1);
    text.append(R"(<col min=")").append(column).append(R"(" max=")").append(column);
    text.append(R"(" width=")")
        .append(NumberText(*widths[i] / 256.0))
        .append(R"(" customWidth="1")");
    text += *widths[i] == 0 ? R"( hidden="1"/>)" : "/>";
  }
  return text.empty() ? text : "<cols>" + text + "</cols>";
}

// A formula's text result is a "str" cell, its text in <v>: a formula
// cell holds no inline string.
std::string CellXml(const TXlsxCell& cell) {
  std::string text = R"(<c r=")" + CellReference(cell.row, cell.column) + '"';
  if (cell.style != 0) text += R"( s=")" + std::to_string(cell.style) + '"';
  const std::string formula =
      cell.formula.empty() ? std::string() : "<f>" + XmlEscaped(cell.formula) + "</f>";
  switch (cell.type) {
    case TXlsxType::kBlank: return text + "/>";
    case TXlsxType::kNumber:
      return text + ">" + formula + "<v>" + NumberText(cell.number) + "</v></c>";
    case TXlsxType::kBoolean:
      return text + R"( t="b">)" + formula + "<v>" + NumberText(cell.number) + "</v></c>";
    case TXlsxType::kError:
      return text + R"( t="e">)" + formula + "<v>" + XmlEscaped(cell.text) + "</v></c>";
    case TXlsxType::kText: break;
  }
  if (!formula.empty()) {
    return text + R"( t="str">)" + formula + R"(<v xml:space="preserve">)" + CellText(cell.text) +
           "</v></c>";
  }
  return text + R"( t="inlineStr"><is><t xml:space="preserve">)" + CellText(cell.text) +
         "</t></is></c>";
}

// The sheet part, made a piece at a time as libzip reads it.
class TSheetPart {
 public:
  explicit TSheetPart(const TXlsxContent& content) : content_(content) {}

  void Open() {
    next_ = 0;
    ended_ = false;
    piece_ = std::string(kDeclaration) + R"(<worksheet xmlns=")" + std::string(kMain) +
             R"(" xmlns:r=")" + std::string(kRelations) + R"(">)" + R"(<dimension ref=")" +
             content_.dimension + R"("/>)" +
             R"(<sheetViews><sheetView tabSelected="1" workbookViewId="0"/></sheetViews>)" +
             R"(<sheetFormatPr defaultRowHeight="15"/>)" + Columns(content_.widths) + "<sheetData>";
    at_ = 0;
  }

  std::size_t Read(char* to, std::size_t size) {
    std::size_t given = 0;
    while (given < size) {
      if (at_ == piece_.size() && !MakePiece()) break;
      const std::size_t n = std::min(size - given, piece_.size() - at_);
      std::memcpy(to + given, piece_.data() + at_, n);
      given += n;
      at_ += n;
    }
    return given;
  }

 private:
  // The next rows (whole ones), or the end; false after the end.
  bool MakePiece() {
    if (ended_) return false;
    piece_.clear();
    at_ = 0;
    const TShownCells& cells = content_.cells;
    while (piece_.size() < kPiece && next_ < cells.size()) {
      const std::int32_t row = cells[next_].row;
      piece_ += R"(<row r=")" + std::to_string(row) + R"(">)";
      for (excels::TCell cell; next_ < cells.size() && (cell = cells[next_]).row == row; ++next_)
        piece_ += CellXml(XlsxCellOf(cell, content_.styles, content_.decoder));
      piece_ += "</row>";
    }
    if (next_ == cells.size() && piece_.size() < kPiece) {
      piece_ +=
          "</sheetData>"
          R"(<pageMargins left="0.7" right="0.7" top="0.75" bottom="0.75" header="0.3" )"
          R"(footer="0.3"/></worksheet>)"
          "\n";
      ended_ = true;
    }
    return true;
  }

  const TXlsxContent& content_;
  std::size_t next_ = 0;  // the next cell to make
  bool ended_ = false;
  std::string piece_;
  std::size_t at_ = 0;  // in piece_
};

// libzip's reading of the sheet part.
zip_int64_t ReadSheetPart(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
  auto* part = static_cast<TSheetPart*>(state);
  switch (command) {
    case ZIP_SOURCE_OPEN: part->Open(); return 0;
    case ZIP_SOURCE_READ:
      return static_cast<zip_int64_t>(part->Read(static_cast<char*>(data), length));
    case ZIP_SOURCE_CLOSE:
    case ZIP_SOURCE_FREE: return 0;
    case ZIP_SOURCE_STAT: zip_stat_init(static_cast<zip_stat_t*>(data)); return sizeof(zip_stat_t);
    case ZIP_SOURCE_SUPPORTS: return ZIP_SOURCE_SUPPORTS_READABLE;
    case ZIP_SOURCE_ERROR: {
      zip_error_t none;
      zip_error_init(&none);
      return zip_error_to_data(&none, data, length);
    }
    default: return -1;
  }
}

using TArchive = std::unique_ptr<zip_t, decltype(&zip_discard)>;

}  // namespace

std::string CellReference(std::int32_t row, std::int32_t column) {
  std::string letters;
  for (std::int32_t n = column; n > 0; n = (n - 1) / 26)
    letters.insert(letters.begin(), static_cast<char>('A' + (n - 1) % 26));
  return letters + std::to_string(row);
}

std::string NumberText(double value) {
  // Readers take a text without a point or exponent for an integer, which
  // has no -0.
  if (value == 0 && std::signbit(value)) return "-0.0";
  char text[32];
  const std::to_chars_result end = std::to_chars(text, text + sizeof text, value);
  return {text, end.ptr};
}

void WriteXlsxArchive(const TXlsxContent& content, const std::string& path,
                      const std::string& target) {
  const auto refuse = [&](const std::string& reason) {
    return platform::CannotWrite(target, reason);
  };
  zip_error_t reason;
  zip_error_init(&reason);
  const auto refuseWithReason = [&] {
    zip_error_t code;  // libzip's words, as zip_open gives them
    zip_error_init_with_code(&code, zip_error_code_zip(&reason));
    const std::string text = zip_error_strerror(&code);
    zip_error_fini(&code);
    zip_error_fini(&reason);
    return refuse(text);
  };
  zip_source_t* file = ZipFileSource(path, &reason);
  if (file == nullptr) throw refuseWithReason();
  TArchive archive(zip_open_from_source(file, ZIP_CREATE | ZIP_TRUNCATE, &reason), zip_discard);
  if (!archive) {
    zip_source_free(file);
    throw refuseWithReason();
  }
  zip_error_fini(&reason);
  const auto fail = [&] { return refuse(zip_strerror(archive.get())); };
  // The texts of the small parts; libzip reads them on closing.
  const std::string texts[] = {
      ContentTypes(),
      Relationships(Relationship("rId1", "officeDocument", "xl/workbook.xml")),
      Workbook(content.sheetName, content.date1904),
      Relationships(Relationship("rId1", "worksheet", "worksheets/sheet1.xml") +
                    Relationship("rId2", "styles", "styles.xml")),
      Styles(content.styles),
  };
  const char* const names[] = {"[Content_Types].xml", "_rels/.rels", kWorkbookPart,
                               "xl/_rels/workbook.xml.rels", kStylesPart};
  for (std::size_t i = 0; i < std::size(texts); ++i) {
    zip_source_t* source = zip_source_buffer(archive.get(), texts[i].data(), texts[i].size(), 0);
    if (source == nullptr) throw fail();
    if (zip_file_add(archive.get(), names[i], source, 0) < 0) {
      zip_source_free(source);
      throw fail();
    }
  }
  TSheetPart sheet(content);
  zip_source_t* source = zip_source_function(archive.get(), ReadSheetPart, &sheet);
  if (source == nullptr) throw fail();
  const zip_int64_t sheetIndex = zip_file_add(archive.get(), kSheetPart, source, 0);
  if (sheetIndex < 0) {
    zip_source_free(source);
    throw fail();
  }
  if (zip_set_file_compression(archive.get(), static_cast<zip_uint64_t>(sheetIndex), ZIP_CM_DEFLATE,
                               kSheetCompression) != 0)
    throw fail();
  if (zip_close(archive.get()) != 0) throw fail();
  (void)archive.release();  // zip_close freed it
}

}  // namespace xlsx
