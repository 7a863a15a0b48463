#include "excels/XlsReader.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "excels/Excels.h"
#include "platform/Errors.h"
#include "platform/FileStream.h"

namespace excels {

namespace {

// Record ids this reader understands. Every record starts with
// id (word), body length (word); the layouts below are of the body.
constexpr std::uint16_t kDimensions = 0x0000;  // first row, last row+1, first col, last col+1
constexpr std::uint16_t kInteger = detail::kIntegerId;  // cell header (7), value (word)
constexpr std::uint16_t kNumber = detail::kNumberId;    // cell header (7), value (double)
constexpr std::uint16_t kLabel = detail::kLabelId;      // cell header (7), n (byte), n characters
constexpr std::uint16_t kBof2 = 0x0009;        // version (word), type (word)
constexpr std::uint16_t kEof = 0x000A;         // no body
constexpr std::uint16_t kFormat = 0x001E;      // n (byte), n characters
constexpr std::uint16_t kColWidth = detail::kColWidthId;  // first col, last col (bytes), width (word)
constexpr std::uint16_t kBof = 0x0809;         // version (word), type (word), ...
// The cell header: row (word), column (word), three attribute bytes.
constexpr std::size_t kCellHeaderSize = 7;
constexpr std::uint16_t kWorksheet = 0x0010;  // BOF document type

std::uint16_t Word(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

double Double(const std::uint8_t* p) {
  std::uint64_t bits = 0;
  for (int i = 7; i >= 0; --i) bits = bits << 8 | p[i];
  return std::bit_cast<double>(bits);
}

std::string Hex(std::uint16_t id) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text = "0x0000";
  for (int i = 0; i < 4; ++i) text[5 - i] = kDigits[(id >> (4 * i)) & 0xF];
  return text;
}

const char* RecordName(std::uint16_t id) {
  switch (id) {
    case kInteger: return "INTEGER";
    case kNumber: return "NUMBER";
    case kLabel: return "LABEL";
    case kFormat: return "FORMAT";
    case kColWidth: return "COLWIDTH";
    default: return "BOF";
  }
}

}  // namespace

// Walks the records of one sheet, filling it, until the EOF record or the
// first problem. The bytes may come in parts: each Walk takes the whole
// records among what has arrived, while those bytes are still in the
// processor's cache.
class TSheetReader {
 public:
  explicit TSheetReader(TSheet& sheet) : sheet_(sheet) {}

  // Walks the whole records of `bytes` (everything read so far; the same
  // bytes as last time and maybe more) that it has not walked yet.
  // `expectedSize` is what the file's size is thought to be.
  void Walk(std::string_view bytes, std::size_t expectedSize) {
    if (done_) return;
    // At most one cell per 12 bytes; room left untouched costs address
    // space only.
    if (capacity_ == 0) Reserve(expectedSize / 12 + 1);
    if (bytes.size() > kMaxFileSize) {
      return Fail(pos_, "the file is too large (" + std::to_string(bytes.size()) +
                         " bytes; at most " + std::to_string(kMaxFileSize) + ")");
    }
    const auto* const begin = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const std::size_t size = bytes.size();
    // The loop runs once for every record of the file: its state is in
    // locals, stored back when it stops.
    std::size_t pos = pos_, count = count_;
    for (; size - pos >= 4; ++records_) {
      const std::uint16_t id = Word(begin + pos);
      const std::size_t length = Word(begin + pos + 2);
      if (size - pos - 4 < length) break;  // the rest is still to come
      const std::uint8_t* const body = begin + pos + 4;
      if (pos == 0 && !WorksheetBof(id, body, length)) break;
      if (const std::size_t needed = LeastLength(id, body, length); length < needed) {
        TooShort(id, pos, length, needed);
        break;
      }
      if (id >= kInteger && id <= kLabel) {
        if (count == capacity_) [[unlikely]] Reserve(2 * capacity_);  // the file grew
        cells_[count++] = static_cast<std::uint32_t>(pos);
      } else if (id == kColWidth) {
        sheet_.colWidths.push_back({body[0] + 1, body[1] + 1, Word(body + 2)});
      } else if (id == kFormat) {
        formats_.push_back({pos + 5, body[0]});
      }
      pos += 4 + length;
      if (id == kEof) {
        ++records_;
        sheet_.state = TSheetState::kComplete;
        done_ = true;
        break;
      }
    }
    pos_ = pos;
    count_ = count;
  }

  // Ends the reading: `bytes` holds the whole file, walked.
  void Finish(std::shared_ptr<const std::string> bytes) {
    if (!done_) {
      if (bytes->empty()) {
        Fail(0, "the file is empty");
      } else if (pos_ < bytes->size()) {
        const std::size_t left = bytes->size() - pos_;
        Fail(pos_, "the record at byte " + std::to_string(pos_) +
                       " runs past the end of the file (" + std::to_string(left) +
                       (left == 1 ? " byte left)" : " bytes left)"));
      } else {
        sheet_.state = TSheetState::kUnterminated;
        sheet_.problem =
            "the file ends at byte " + std::to_string(pos_) + " without an EOF record";
        sheet_.problemOffset = pos_;
      }
    }
    sheet_.records = records_;
    sheet_.wholeLength = pos_;
    for (const auto& [offset, length] : formats_) {
      sheet_.formats.emplace_back(bytes->data() + offset, length);
    }
    sheet_.cells.bytes_ = reinterpret_cast<const std::uint8_t*>(bytes->data());
    sheet_.cells.offsets_ = std::move(cells_);
    sheet_.cells.size_ = count_;
    sheet_.bytes = std::move(bytes);
  }

 private:
  // The least body length a record of kind `id` needs for what it holds
  // (for texts: once their length byte is there); 0 for other records.
  static std::size_t LeastLength(std::uint16_t id, const std::uint8_t* body, std::size_t length) {
    switch (id) {
      case kLabel:
        return length < kCellHeaderSize + 1 ? kCellHeaderSize + 1
                                            : kCellHeaderSize + 1 + body[kCellHeaderSize];
      case kInteger: return kCellHeaderSize + 2;
      case kNumber: return kCellHeaderSize + 8;
      case kColWidth: return 4;
      case kFormat: return length < 1 ? 1 : 1 + body[0];
      case kBof:
      case kBof2: return 4;
      case kDimensions:  // fixed by the writer: cells are not checked against it
      case kEof:
      default: return 0;  // and the records of other programs
    }
  }

  // The first record must be a worksheet's BOF record.
  bool WorksheetBof(std::uint16_t id, const std::uint8_t* body, std::size_t length) {
    if (id != kBof && id != kBof2) {
      Fail(0, "the file does not start with a BOF record (the record at byte 0 has id " +
                  Hex(id) + ")");
      return false;
    }
    if (const std::size_t needed = LeastLength(id, body, length); length < needed) {
      TooShort(id, 0, length, needed);
      return false;
    }
    const std::uint16_t type = Word(body + 2);
    if (type != kWorksheet) {
      Fail(0, "the BOF record at byte 0 is not a worksheet's (type " + Hex(type) + ")");
      return false;
    }
    return true;
  }

  void TooShort(std::uint16_t id, std::size_t pos, std::size_t length, std::size_t needed) {
    Fail(pos, std::string("the ") + RecordName(id) + " record at byte " + std::to_string(pos) +
                  " is too short: its body has " + std::to_string(length) +
                  " bytes, it needs " + std::to_string(needed));
  }

  void Reserve(std::size_t capacity) {
    auto cells = std::make_shared_for_overwrite<std::uint32_t[]>(capacity);
    std::copy_n(cells_.get(), count_, cells.get());
    cells_ = std::move(cells);
    capacity_ = capacity;
  }

  void Fail(std::size_t pos, std::string problem) {
    sheet_.state = TSheetState::kDamaged;
    sheet_.problem = std::move(problem);
    sheet_.problemOffset = pos;
    done_ = true;
  }

  TSheet& sheet_;
  bool done_ = false;      // at the EOF record or the first problem
  std::size_t pos_ = 0;    // end of the last whole record walked
  std::size_t records_ = 0;
  std::shared_ptr<std::uint32_t[]> cells_;  // offsets of the cell records
  std::size_t count_ = 0, capacity_ = 0;
  // Offset and length of each format string: the bytes may move while
  // the file is read.
  std::vector<std::pair<std::size_t, std::size_t>> formats_;
};

namespace {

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
  const std::uint8_t* const body = record + 4;
  TCell cell;
  cell.row = Word(body) + 1;
  cell.column = Word(body + 2) + 1;
  cell.format = body[5] & 0x3F;
  cell.alignment = body[6] & 0x07;
  switch (Word(record)) {
    case kLabel:
      cell.kind = TCellKind::kText;
      cell.text = std::string_view(reinterpret_cast<const char*>(body) + kCellHeaderSize + 1,
                                   body[kCellHeaderSize]);
      break;
    case kInteger:
      cell.kind = TCellKind::kInteger;
      cell.value = Word(body + kCellHeaderSize);
      break;
    default:
      cell.kind = TCellKind::kNumber;
      cell.value = Double(body + kCellHeaderSize);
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

TSheet InspectSheet(std::string bytes) {
  TSheet sheet;
  TSheetReader reader(sheet);
  reader.Walk(bytes, bytes.size());
  reader.Finish(std::make_shared<const std::string>(std::move(bytes)));
  return sheet;
}

TSheet InspectXlsFile(const std::string& fileName) {
  TSheet sheet;
  TSheetReader reader(sheet);
  std::string bytes = platform::ReadWholeFile(
      fileName, [&](std::string_view readSoFar, std::size_t expectedSize) {
        reader.Walk(readSoFar, expectedSize);
      });
  reader.Walk(bytes, bytes.size());  // an empty file calls back never
  reader.Finish(std::make_shared<const std::string>(std::move(bytes)));
  return sheet;
}

TSheet ReadSheet(std::string bytes, std::string_view name) {
  return Refuse(InspectSheet(std::move(bytes)), name);
}

TSheet ReadXlsFile(const std::string& fileName) {
  return Refuse(InspectXlsFile(fileName), fileName);
}

}  // namespace excels
