#include "WrittenXlsx.h"

#include <expat.h>
#include <zip.h>

#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <map>
#include <memory>
#include <string_view>

#include "XlsxWriter.h"
#include "xlsx/Workbook.h"
#include "platform/Errors.h"
#include "platform/FileSystem.h"

namespace xlsx {
namespace {

constexpr std::size_t kPiece = std::size_t{64} * 1024;  // read and inflated at a time

// The value of the attribute `name` of an element, or nothing.
std::optional<std::string_view> Attribute(const char** attributes, std::string_view name) {
  for (; *attributes != nullptr; attributes += 2)
    if (name == attributes[0]) return attributes[1];
  return std::nullopt;
}

// The whole of `text` as a number, or nothing.
template <typename T>
std::optional<T> Number(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  T value{};
  const char* const end = text->data() + text->size();
  const std::from_chars_result read = std::from_chars(text->data(), end, value);
  if (read.ec != std::errc() || read.ptr != end) return std::nullopt;
  return value;
}

// A character as UTF-8.
void AppendUtf8(std::string& text, unsigned code) {
  if (code < 0x80) {
    text += static_cast<char>(code);
  } else if (code < 0x800) {
    text += static_cast<char>(0xC0 | code >> 6);
    text += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    text += static_cast<char>(0xE0 | code >> 12);
    text += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    text += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// A cell's text as .xlsx reads it: "_xHHHH_" is the character HHHH.
std::string Unescaped(std::string_view text) {
  std::string read;
  read.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '_' && text.size() - i >= 7 && text[i + 1] == 'x' && text[i + 6] == '_') {
      unsigned code = 0;
      const char* const digits = text.data() + i + 2;
      const std::from_chars_result hex = std::from_chars(digits, digits + 4, code, 16);
      if (hex.ec == std::errc() && hex.ptr == digits + 4) {
        AppendUtf8(read, code);
        i += 6;
        continue;
      }
    }
    read += text[i];
  }
  return read;
}

// A place as "B7" names it, or nothing.
std::optional<std::pair<std::int32_t, std::int32_t>> Place(std::optional<std::string_view> ref) {
  if (!ref) return std::nullopt;
  std::int32_t column = 0;
  std::size_t i = 0;
  for (; i < ref->size() && (*ref)[i] >= 'A' && (*ref)[i] <= 'Z' && column <= 16384; ++i)
    column = column * 26 + ((*ref)[i] - 'A' + 1);
  const std::optional<std::int32_t> row = Number<std::int32_t>(ref->substr(i));
  if (column == 0 || !row) return std::nullopt;
  return std::pair(*row, column);
}

// What a part's reader learns from the elements expat gives it; a reader
// that finds what it does not expect stops the parse.
class TPartReader {
 public:
  TPartReader() = default;
  TPartReader(const TPartReader&) = delete;
  TPartReader& operator=(const TPartReader&) = delete;
  virtual ~TPartReader() = default;

  // Parses `part` to its end; whether it is whole, well-formed and as
  // expected.
  bool Read(zip_file_t* part);

 protected:
  virtual void Start(std::string_view /*element*/, const char** /*attributes*/) {}
  virtual void End(std::string_view /*element*/) {}
  virtual void Text(std::string_view /*text*/) {}
  // Whether the part held all that was expected, once parsed.
  virtual bool Whole() const { return true; }

  void Differs() {
    differs_ = true;
    XML_StopParser(parser_, XML_FALSE);
  }

 private:
  static void OnStart(void* reader, const XML_Char* element, const XML_Char** attributes) {
    static_cast<TPartReader*>(reader)->Start(element, attributes);
  }
  static void OnEnd(void* reader, const XML_Char* element) {
    static_cast<TPartReader*>(reader)->End(element);
  }
  static void OnText(void* reader, const XML_Char* text, int length) {
    static_cast<TPartReader*>(reader)->Text({text, static_cast<std::size_t>(length)});
  }

  XML_Parser parser_ = nullptr;
  bool differs_ = false;
};

bool TPartReader::Read(zip_file_t* part) {
  const std::unique_ptr<XML_ParserStruct, decltype(&XML_ParserFree)> parser(
      XML_ParserCreate(nullptr), XML_ParserFree);
  if (!parser) throw std::bad_alloc();
  parser_ = parser.get();
  XML_SetUserData(parser_, this);
  XML_SetElementHandler(parser_, OnStart, OnEnd);
  XML_SetCharacterDataHandler(parser_, OnText);
  std::array<char, kPiece> piece;
  for (;;) {
    const zip_int64_t n = zip_fread(part, piece.data(), piece.size());
    if (n < 0) return false;  // also when it does not inflate to its size and checksum
    if (XML_Parse(parser_, piece.data(), static_cast<int>(n), n == 0) != XML_STATUS_OK)
      return false;
    if (n == 0) return !differs_ && Whole();
  }
}

// xl/workbook.xml: the sheet's name, the date system and how many
// defined names there are.
class TWorkbookReader : public TPartReader {
 public:
  TWorkbookReader(const TXlsxContent& content) : content_(content) {}

 protected:
  void Start(std::string_view element, const char** attributes) override {
    if (element == "workbookPr") {
      const std::string_view value = Attribute(attributes, "date1904").value_or("0");
      date1904Seen_ = value == "1" || value == "true";
    }
    if (element == "definedName") ++names_;
    if (element != "sheet") return;
    if (seen_ || Attribute(attributes, "name") != content_.sheetName) Differs();
    seen_ = true;
  }
  bool Whole() const override {
    return seen_ && date1904Seen_ == content_.date1904 && names_ == content_.names.names.size();
  }

 private:
  const TXlsxContent& content_;
  bool seen_ = false;
  bool date1904Seen_ = false;
  std::size_t names_ = 0;
};

// xl/comments1.xml: how many notes there are.
class TCommentsReader : public TPartReader {
 public:
  explicit TCommentsReader(std::size_t meant) : meant_(meant) {}

 protected:
  void Start(std::string_view element, const char** /*attributes*/) override {
    if (element == "comment") ++comments_;
  }
  bool Whole() const override { return comments_ == meant_; }

 private:
  std::size_t meant_;
  std::size_t comments_ = 0;
};

// xl/styles.xml: each cell style's number format, alignment, font, fill,
// border and protection, and how many fonts, fills and borders there are.
class TStylesReader : public TPartReader {
 public:
  explicit TStylesReader(const TXlsxStyles& meant) : meant_(meant) {}

 protected:
  void Start(std::string_view element, const char** attributes) override {
    if (element == "numFmt") {
      const auto id = Number<int>(Attribute(attributes, "numFmtId"));
      const auto code = Attribute(attributes, "formatCode");
      if (!id || !code) return Differs();
      formats_[*id] = std::string(*code);
    } else if (element == "font" || element == "fill" || element == "border") {
      ++counts_[element == "font" ? 0 : element == "fill" ? 1 : 2];
    } else if (element == "cellXfs") {
      inCellXfs_ = true;
    } else if (inCellXfs_ && element == "xf") {
      StartXf(attributes);
    } else if (inCellXfs_ && element == "alignment" && !styles_.empty()) {
      const std::string_view horizontal = Attribute(attributes, "horizontal").value_or("");
      std::uint8_t code = 0;
      while (code < 8 && XlsxAlignmentName(code) != horizontal) ++code;
      if (code == 8) return Differs();
      styles_.back().alignment = code;
    } else if (inCellXfs_ && element == "protection" && !styles_.empty()) {
      styles_.back().locked = Attribute(attributes, "locked").value_or("1") != "0";
      styles_.back().hidden = Attribute(attributes, "hidden").value_or("0") == "1";
    }
  }
  void End(std::string_view element) override {
    if (element == "cellXfs") inCellXfs_ = false;
  }
  bool Whole() const override {
    const std::array<std::size_t, 3> counts{meant_.fonts().size(), meant_.shaded() ? 3U : 2U,
                                            meant_.borders().size()};
    return styles_ == meant_.styles() && counts_ == counts;
  }

 private:
  void StartXf(const char** attributes) {
    const auto id = Number<int>(Attribute(attributes, "numFmtId").value_or("0"));
    const auto font = Number<std::uint32_t>(Attribute(attributes, "fontId").value_or("0"));
    const auto fill = Number<std::uint32_t>(Attribute(attributes, "fillId").value_or("0"));
    const auto border = Number<std::uint32_t>(Attribute(attributes, "borderId").value_or("0"));
    const auto format = id ? formats_.find(*id) : formats_.end();
    if (format == formats_.end() || !font || !border || !fill ||
        (*fill != 0 && *fill != kShadedFill))
      return Differs();
    styles_.push_back({format->second, 0, *font, *border, *fill == kShadedFill});
  }

  const TXlsxStyles& meant_;
  std::vector<TXlsxStyle> styles_;
  std::map<int, std::string> formats_{{0, "General"}};
  std::array<std::size_t, 3> counts_{};  // fonts, fills, borders
  bool inCellXfs_ = false;
};

// xl/worksheets/sheet1.xml: every cell and column width, compared with
// what was written as they come.
class TSheetReader : public TPartReader {
 public:
  explicit TSheetReader(const TXlsxContent& content) : content_(content) {}

 protected:
  void Start(std::string_view element, const char** attributes) override {
    if (element == "c") {
      StartCell(attributes);
    } else if (element == "v" || element == "t") {
      inValue_ = true;
      hasValue_ = true;
    } else if (element == "f") {
      inFormula_ = true;
      const std::optional<std::string_view> kind = Attribute(attributes, "t");
      if (kind == "array") cell_.arrayRef = std::string(Attribute(attributes, "ref").value_or(""));
      if (kind == "dataTable") cell_.dataTable = DataTableOf(attributes);
    } else if (element == "col") {
      ReadWidths(attributes);
    } else if (element == "row") {
      ReadRow(attributes);
    } else if (element == "dimension") {
      dimension_ = std::string(Attribute(attributes, "ref").value_or(""));
    }
  }
  void End(std::string_view element) override {
    if (element == "v" || element == "t") inValue_ = false;
    if (element == "f") inFormula_ = false;
    if (element == "c") EndCell();
  }
  void Text(std::string_view text) override {
    if (inValue_) value_ += text;
    if (inFormula_) cell_.formula += text;
  }
  bool Whole() const override {
    return next_ == content_.cells.size() && widths_ == content_.widths &&
           columnStyles_ == content_.columnStyles && nextRow_ == content_.rows.size() &&
           dimension_ == content_.dimension;
  }

 private:
  // A data table's attributes, as AppendDataTable writes them.
  static TXlsxDataTable DataTableOf(const char** attributes) {
    const auto text = [attributes](const char* name) {
      return std::string(Attribute(attributes, name).value_or(""));
    };
    return {text("ref"), text("dt2D") == "1", text("dtr") == "1", text("r1"), text("r2")};
  }

  void StartCell(const char** attributes) {
    const auto place = Place(Attribute(attributes, "r"));
    const auto style = Number<std::size_t>(Attribute(attributes, "s").value_or("0"));
    if (!place || !style) return Differs();
    cell_ = TXlsxCell{place->first, place->second, TXlsxType::kNumber, 0, {}, 0, {}, {}, {}};
    style_ = *style;
    type_ = std::string(Attribute(attributes, "t").value_or(""));
    value_.clear();
    hasValue_ = false;
  }

  void EndCell() {
    if (type_.empty()) {
      if (!hasValue_) cell_.type = TXlsxType::kBlank;
    } else if (type_ == "inlineStr" || (type_ == "str" && cell_.HasFormula())) {
      cell_.type = TXlsxType::kText;
      cell_.text = Unescaped(value_);
    } else if (type_ == "b") {
      cell_.type = TXlsxType::kBoolean;
    } else if (type_ == "e") {
      cell_.type = TXlsxType::kError;
      cell_.text = value_;
    } else {
      return Differs();
    }
    if (cell_.type == TXlsxType::kNumber || cell_.type == TXlsxType::kBoolean) {
      const std::optional<double> number = Number<double>(value_);
      if (!number) return Differs();
      cell_.number = *number;
    }
    if (next_ == content_.cells.size()) return Differs();
    const TXlsxCell meant =
        XlsxCellOf(content_.cells[next_++], content_.styles, content_.decoder, content_.formulas);
    if (cell_.row != meant.row || cell_.column != meant.column || cell_.type != meant.type ||
        std::bit_cast<std::uint64_t>(cell_.number) != std::bit_cast<std::uint64_t>(meant.number) ||
        cell_.text != meant.text || style_ != meant.style || cell_.formula != meant.formula ||
        cell_.arrayRef != meant.arrayRef || cell_.dataTable != meant.dataTable)
      Differs();
  }

  // A column's width (a custom one) and style.
  void ReadWidths(const char** attributes) {
    const auto first = Number<std::int32_t>(Attribute(attributes, "min"));
    const auto last = Number<std::int32_t>(Attribute(attributes, "max"));
    const auto width = Number<double>(Attribute(attributes, "width"));
    const auto style = Attribute(attributes, "style");
    if (!first || !last || !width || *first < 1 || *first > *last || *last > kMaxXlsxColumn ||
        !(*width >= 0 && *width * 256 < 65536) || (style && !Number<std::uint32_t>(style)))
      return Differs();
    const bool custom = Attribute(attributes, "customWidth") == "1";
    const bool hidden = Attribute(attributes, "hidden") == "1";
    const auto units = static_cast<std::uint16_t>(*width * 256);
    if (units != *width * 256 || hidden != (custom && units == 0)) return Differs();
    if (custom && widths_.size() < static_cast<std::size_t>(*last)) widths_.resize(*last);
    if (style && columnStyles_.size() < static_cast<std::size_t>(*last))
      columnStyles_.resize(*last);
    for (std::int32_t column = *first; column <= *last; ++column) {
      if (custom) widths_[column - 1] = units;
      if (style) columnStyles_[column - 1] = Number<std::uint32_t>(style);
    }
  }

  // A row's height and default style, compared with the next row setting.
  void ReadRow(const char** attributes) {
    const auto style = Attribute(attributes, "s");
    const auto height = Attribute(attributes, "ht");
    const bool hidden = Attribute(attributes, "hidden") == "1";
    if (!style && !height && !hidden) return;
    const auto row = Number<std::int32_t>(Attribute(attributes, "r"));
    const auto points = hidden ? std::optional(0.0) : Number<double>(height);
    if (!row || nextRow_ == content_.rows.size() || (height && !points)) return Differs();
    const TXlsxRow& meant = content_.rows[nextRow_++];
    const bool sameHeight = meant.height ? points && *points == *meant.height / 20.0 : !points;
    if (*row != meant.row || Number<std::uint32_t>(style) != meant.style || !sameHeight) Differs();
  }

  const TXlsxContent& content_;
  std::vector<std::optional<std::uint16_t>> widths_;
  std::vector<std::optional<std::uint32_t>> columnStyles_;
  std::size_t nextRow_ = 0;  // the next row setting of content_ to compare with
  std::string dimension_;
  std::size_t next_ = 0;  // the next cell of content_ to compare with
  TXlsxCell cell_;        // the cell being read
  std::size_t style_ = 0;
  std::string type_;
  std::string value_;
  bool inValue_ = false, hasValue_ = false, inFormula_ = false;
};

using TArchive = std::unique_ptr<zip_t, decltype(&zip_discard)>;
using TPart = std::unique_ptr<zip_file_t, decltype(&zip_fclose)>;

bool ReadPart(zip_t* archive, zip_uint64_t index, TPartReader& reader) {
  const TPart part(zip_fopen_index(archive, index, 0), zip_fclose);
  return part && reader.Read(part.get());
}

}  // namespace

void CheckWrittenXlsx(const std::string& path, const TXlsxContent& content) {
  const auto incomplete = [&](const std::string& what) {
    return platform::CannotWrite(path, what + " is incomplete");
  };
  const platform::TDescriptor file = platform::OpenForReading(path);
  if (file.fd < 0) throw platform::CannotWrite(path, platform::TSystemError{file.error});
  // The archive owns the descriptor once opened.
  const TArchive archive(zip_fdopen(file.fd, ZIP_RDONLY | ZIP_CHECKCONS, nullptr), zip_discard);
  if (!archive) {
    platform::CloseDescriptor(file.fd);
    throw incomplete("the workbook");
  }
  const auto indexOf = [&](const char* name) {
    const zip_int64_t index = zip_name_locate(archive.get(), name, 0);
    if (index < 0) throw incomplete(name);
    return static_cast<zip_uint64_t>(index);
  };
  TStylesReader styles(content.styles);
  if (!ReadPart(archive.get(), indexOf(kStylesPart), styles)) throw incomplete(kStylesPart);
  TSheetReader sheet(content);
  if (!ReadPart(archive.get(), indexOf(kSheetPart), sheet)) throw incomplete(kSheetPart);
  TWorkbookReader workbook(content);
  if (!ReadPart(archive.get(), indexOf(kWorkbookPart), workbook)) throw incomplete(kWorkbookPart);
  for (const char* name : {"[Content_Types].xml", "_rels/.rels", "xl/_rels/workbook.xml.rels"})
    (void)indexOf(name);
  if (!content.notes.empty()) {
    for (const char* name : {kSheetRelationsPart, kDrawingPart}) (void)indexOf(name);
    TCommentsReader comments(content.notes.size());
    if (!ReadPart(archive.get(), indexOf(kCommentsPart), comments)) throw incomplete(kCommentsPart);
  }
  const zip_int64_t parts = zip_get_num_entries(archive.get(), 0);
  for (zip_int64_t i = 0; i < parts; ++i) {
    const auto index = static_cast<zip_uint64_t>(i);
    const char* const name = zip_get_name(archive.get(), index, 0);
    if (name == nullptr) throw incomplete("the workbook");
    const std::string_view part = name;
    if (part == kStylesPart || part == kSheetPart || part == kWorkbookPart ||
        (part == kCommentsPart && !content.notes.empty()))
      continue;
    TPartReader wellFormed;
    if (!ReadPart(archive.get(), index, wellFormed)) throw incomplete(name);
  }
}

}  // namespace xlsx
