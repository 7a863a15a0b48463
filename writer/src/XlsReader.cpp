#include "excels/XlsReader.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <new>

#include "excels/RecordFormat.h"
#include "platform/Errors.h"
#include "platform/FileBytes.h"
#include "platform/LargeBuffer.h"

namespace excels {

namespace {

using record::DecodeWord;

std::string Hex(std::uint16_t value) {
  char text[7];
  std::snprintf(text, sizeof text, "0x%04X", unsigned{value});
  return text;
}

// The least body length a record of `kind` needs for what it holds (for
// texts: once their length byte is there).
std::size_t LeastLength(const record::TRecordKind& kind, const std::uint8_t* body,
                        std::size_t length) {
  if (!kind.endsInText || length < kind.shortestBody) return kind.shortestBody;
  return kind.shortestBody + body[kind.shortestBody - 1];
}

constexpr std::string_view kNotRead = ", which this reader does not read";

// The first bytes that tell a foreign format from this one: all that is
// read of a file too large to be read whole.
constexpr std::size_t kFormatHead = 512;

// Whether the first bytes are those of text: no control characters but
// tabs and line breaks. Every record of this layout has a control byte
// among its first four (its length's high byte, mostly zero).
bool LooksLikeText(std::string_view bytes) {
  const std::string_view start = bytes.substr(0, kFormatHead);
  return std::none_of(start.begin(), start.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') || byte == 0x7F;
  });
}

// What the file is, when its first bytes show that it is not a worksheet
// of this record layout; empty when they may be one.
std::string ForeignFormat(std::string_view bytes) {
  constexpr std::string_view kCompoundDocument = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
  if (bytes.size() >= 4 && kCompoundDocument.starts_with(bytes.substr(0, 8))) {
    return "the file is a compound document, the format of Excel 97-2003 workbooks" +
           std::string(kNotRead);
  }
  for (std::string_view zip : {"PK\x03\x04", "PK\x05\x06"}) {
    if (bytes.starts_with(zip)) {
      return "the file is a zip archive, the format of Excel 2007 and later workbooks" +
             std::string(kNotRead);
    }
  }
  if (LooksLikeText(bytes)) return "the file is text (CSV or the like)" + std::string(kNotRead);
  if (bytes.size() < 2) return {};
  const auto* const begin = reinterpret_cast<const std::uint8_t*>(bytes.data());
  std::string layout;
  switch (DecodeWord(begin)) {
    case record::kBiff3Bof: layout = "the BIFF3 record layout of Excel 3.0"; break;
    case record::kBiff4Bof: layout = "the BIFF4 record layout of Excel 4.0"; break;
    case record::kBof: {
      if (bytes.size() < record::kRecordHeaderSize + 2) return {};
      const std::uint16_t version = DecodeWord(begin + record::kRecordHeaderSize);
      if (version == record::kBofVersion) return {};
      layout = version == record::kBiff5Version ? "the BIFF5 record layout of Excel 5.0/95"
               : version == record::kBiff8Version
                   ? "the BIFF8 record layout of Excel 97-2003"
                   : "a record layout of BOF version " + Hex(version);
      break;
    }
    default: return {};
  }
  return "the file is in " + layout + std::string(kNotRead);
}

}  // namespace

// Walks the records of one sheet, filling it, until the EOF record or the
// first problem.
class TSheetReader {
 public:
  explicit TSheetReader(TSheet& sheet) : sheet_(sheet) {}

  // `bytes`: the first BytesToInspect(fileSize) bytes of the file (fewer
  // when it was cut shorter meanwhile).
  void Read(std::string_view bytes, std::size_t fileSize) {
    sheet_.fileSize = fileSize > kMaxFileSize ? fileSize : bytes.size();
    if (bytes.empty()) return Fail(0, "the file is empty");
    if (std::string foreign = ForeignFormat(bytes); !foreign.empty()) {
      Fail(0, std::move(foreign));
      sheet_.state = TSheetState::kForeign;
      return;
    }
    if (fileSize > kMaxFileSize) {
      return Fail(0, "the file is too large (" + std::to_string(fileSize) + " bytes; at most " +
                         std::to_string(kMaxFileSize) + ")");
    }
    Walk(bytes);
    if (sheet_.state == TSheetState::kComplete || !sheet_.problem.empty()) return;
    if (pos_ < bytes.size()) {
      const std::size_t left = bytes.size() - pos_;
      Fail(pos_, "the record at byte " + std::to_string(pos_) + " runs past the end of the file (" +
                     std::to_string(left) + (left == 1 ? " byte left)" : " bytes left)"));
    } else {
      sheet_.state = TSheetState::kUnterminated;
      sheet_.problem = "the file ends at byte " + std::to_string(pos_) + " without an EOF record";
      sheet_.problemOffset = pos_;
    }
  }

  // Hands the sheet the bytes that it views.
  void Finish(std::string_view bytes, std::shared_ptr<const void> storage) {
    sheet_.records = records_;
    sheet_.wholeLength = pos_;
    for (const std::size_t offset : formats_) {
      sheet_.formats.push_back(
          record::DecodeText(reinterpret_cast<const std::uint8_t*>(bytes.data()) + offset));
    }
    sheet_.cells.bytes_ = reinterpret_cast<const std::uint8_t*>(bytes.data());
    sheet_.cells.offsets_ = std::move(cells_);
    sheet_.cells.size_ = count_;
    sheet_.bytes = bytes;
    sheet_.storage = std::move(storage);
  }

 private:
  // The loop runs once for every record of the file: its state is in
  // locals, stored back when it stops.
  void Walk(std::string_view bytes) {
    // At most one cell per kLabelSize bytes; room left untouched costs
    // address space only.
    const std::size_t capacity = bytes.size() / record::kLabelSize + 1;
    const std::shared_ptr<void> block = platform::AllocateLarge(capacity * sizeof(std::uint32_t));
    cells_ = std::shared_ptr<std::uint32_t[]>(block, static_cast<std::uint32_t*>(block.get()));
    std::uint32_t* const cells = cells_.get();
    const auto* const begin = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const std::size_t size = bytes.size();
    std::size_t pos = 0, count = 0, records = 0;
    // Cells of each kind, by id - kInteger: INTEGER, NUMBER, LABEL.
    std::size_t kinds[3] = {};
    for (; size - pos >= record::kRecordHeaderSize; ++records) {
      const std::uint16_t id = DecodeWord(begin + pos);
      const std::size_t length = DecodeWord(begin + pos + 2);
      if (size - pos - record::kRecordHeaderSize < length) break;  // runs past the end
      const std::uint8_t* const body = begin + pos + record::kRecordHeaderSize;
      if (pos == 0 && !WorksheetBof(id, body, length)) break;
      if (!LongEnough(id, pos, body, length)) break;
      static_assert(record::kInteger + 1 == record::kNumber &&
                    record::kNumber + 1 == record::kLabel);
      if (id >= record::kInteger && id <= record::kLabel) {
        cells[count++] = static_cast<std::uint32_t>(pos);
        ++kinds[id - record::kInteger];
      } else if (id == record::kColWidth) {
        const record::TColWidthBody range = record::DecodeColWidth(body);
        sheet_.colWidths.push_back({range.firstColumn, range.lastColumn, range.width});
      } else if (id == record::kFormat) {
        formats_.push_back(pos + record::kRecordHeaderSize);
      }
      pos += record::kRecordHeaderSize + length;
      if (id == record::kEof) {
        ++records;
        sheet_.state = TSheetState::kComplete;
        break;
      }
    }
    pos_ = pos;
    count_ = count;
    records_ = records;
    sheet_.cellsOfKind[static_cast<int>(TCellKind::kInteger)] = kinds[0];
    sheet_.cellsOfKind[static_cast<int>(TCellKind::kNumber)] = kinds[1];
    sheet_.cellsOfKind[static_cast<int>(TCellKind::kText)] = kinds[2];
  }

  // The first record must be a worksheet's BOF record.
  bool WorksheetBof(std::uint16_t id, const std::uint8_t* body, std::size_t length) {
    if (id != record::kBof && id != record::kBiff2Bof) {
      Fail(0, "the file does not start with a BOF record (the record at byte 0 has id " + Hex(id) +
                  ")");
      return false;
    }
    if (!LongEnough(id, 0, body, length)) return false;
    const std::uint16_t type = DecodeWord(body + 2);
    if (type != record::kWorksheet) {
      Fail(0, "the BOF record at byte 0 is not a worksheet's (type " + Hex(type) + ")");
      return false;
    }
    return true;
  }

  // Whether the record at `pos` holds what its kind needs; other programs'
  // records always do.
  bool LongEnough(std::uint16_t id, std::size_t pos, const std::uint8_t* body, std::size_t length) {
    const record::TRecordKind* const kind = record::RecordKindOf(id);
    if (kind == nullptr || length >= LeastLength(*kind, body, length)) [[likely]]
      return true;
    TooShort(*kind, pos, body, length);
    return false;
  }

  [[gnu::cold, gnu::noinline]] void TooShort(const record::TRecordKind& kind, std::size_t pos,
                                             const std::uint8_t* body, std::size_t length) {
    Fail(pos, "the " + std::string(kind.name) + " record at byte " + std::to_string(pos) +
                  " is too short: its body has " + std::to_string(length) + " bytes, it needs " +
                  std::to_string(LeastLength(kind, body, length)));
  }

  void Fail(std::size_t pos, std::string problem) {
    sheet_.state = TSheetState::kDamaged;
    sheet_.problem = std::move(problem);
    sheet_.problemOffset = pos;
  }

  TSheet& sheet_;
  std::size_t pos_ = 0;  // end of the last whole record walked
  std::size_t records_ = 0;
  std::shared_ptr<std::uint32_t[]> cells_;  // offsets of the cell records
  std::size_t count_ = 0;
  std::vector<std::size_t> formats_;  // offsets of the format strings
};

namespace {

TSheet Inspect(std::string_view bytes, std::size_t fileSize, std::shared_ptr<const void> storage) {
  TSheet sheet;
  TSheetReader reader(sheet);
  reader.Read(bytes, fileSize);
  reader.Finish(bytes, std::move(storage));
  return sheet;
}

TSheet Refuse(TSheet sheet, std::string_view name) {
  if (sheet.state != TSheetState::kComplete) {
    throw platform::EReadError(std::string(name) + ": " + sheet.problem);
  }
  return sheet;
}

}  // namespace

// Only whole cell records of their kind's least length get an offset.
TCell TCells::Decode(std::uint32_t offset) const {
  const std::uint8_t* const record = bytes_ + offset;
  const std::uint8_t* const body = record + record::kRecordHeaderSize;
  const std::uint8_t* const value = body + record::kCellHeaderSize;
  const record::TCellHeader header = record::DecodeCellHeader(body);
  TCell cell;
  cell.row = header.row;
  cell.column = header.column;
  cell.format = header.format;
  cell.alignment = header.alignment;
  switch (DecodeWord(record)) {
    case record::kLabel:
      cell.kind = TCellKind::kText;
      cell.text = record::DecodeText(value);
      break;
    case record::kInteger:
      cell.kind = TCellKind::kInteger;
      cell.value = DecodeWord(value);
      break;
    default:
      cell.kind = TCellKind::kNumber;
      cell.value = record::DecodeDouble(value);
      break;
  }
  return cell;
}

std::optional<TCell> TSheet::CellAt(std::int32_t row, std::int32_t column) const {
  for (std::size_t i = cells.size(); i-- > 0;) {
    const TCell cell = cells[i];
    if (cell.row == row && cell.column == column) return cell;
  }
  return std::nullopt;
}

std::optional<std::string_view> TSheet::FormatOf(const TCell& cell) const {
  if (cell.format >= formats.size()) return std::nullopt;
  return formats[cell.format];
}

std::size_t BytesToInspect(std::size_t fileSize) {
  return fileSize > kMaxFileSize ? kFormatHead : fileSize;
}

TSheet InspectSheet(std::string bytes) {
  const std::size_t size = bytes.size();
  return InspectSheet(std::move(bytes), size);
}

TSheet InspectSheet(std::string bytes, std::size_t fileSize) {
  auto storage = std::make_shared<const std::string>(std::move(bytes));
  const std::string_view view = *storage;
  return Inspect(view, fileSize, std::move(storage));
}

TSheet InspectXlsFile(const std::string& fileName) {
  try {
    std::shared_ptr<const platform::TFileBytes> file =
        platform::TFileBytes::Open(fileName, BytesToInspect);
    const std::string_view view = file->Bytes();
    const std::size_t fileSize = file->FileSize();
    return Inspect(view, fileSize, std::move(file));
  } catch (const std::bad_alloc&) {
    throw NotEnoughMemoryFor(fileName);
  }
}

platform::EFOpenError NotEnoughMemoryFor(const std::string& fileName) {
  return platform::EFOpenError("Cannot open file " + fileName + ": Not enough memory");
}

TSheet ReadSheet(std::string bytes, std::string_view name) {
  return Refuse(InspectSheet(std::move(bytes)), name);
}

TSheet ReadXlsFile(const std::string& fileName) {
  return Refuse(InspectXlsFile(fileName), fileName);
}

}  // namespace excels

namespace excels {

std::optional<std::string_view> ErrorName(std::uint8_t code) {
  switch (code) {
    case 0x00: return "#NULL!";
    case 0x07: return "#DIV/0!";
    case 0x0F: return "#VALUE!";
    case 0x17: return "#REF!";
    case 0x1D: return "#NAME?";
    case 0x24: return "#NUM!";
    case 0x2A: return "#N/A";
    default: return std::nullopt;
  }
}

}  // namespace excels
