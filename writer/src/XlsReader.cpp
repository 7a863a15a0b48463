#include "excels/XlsReader.h"

#include <bit>
#include <cstring>

#include "platform/Errors.h"
#include "platform/FileStream.h"

namespace excels {

namespace {

// Record ids this reader understands. Every record starts with
// id (word), body length (word); the layouts below are of the body.
constexpr std::uint16_t kDimensions = 0x0000;  // first row, last row+1, first col, last col+1
constexpr std::uint16_t kInteger = 0x0002;     // cell header (7), value (word)
constexpr std::uint16_t kNumber = 0x0003;      // cell header (7), value (double)
constexpr std::uint16_t kLabel = 0x0004;       // cell header (7), n (byte), n characters
constexpr std::uint16_t kBof2 = 0x0009;        // version (word), type (word)
constexpr std::uint16_t kEof = 0x000A;         // no body
constexpr std::uint16_t kFormat = 0x001E;      // n (byte), n characters
constexpr std::uint16_t kColWidth = 0x0024;    // first col (byte), last col (byte), width (word)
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

// Walks the records of one sheet, filling it, until the EOF record or the
// first problem.
class TSheetReader {
 public:
  explicit TSheetReader(TSheet& sheet)
      : sheet_(sheet),
        begin_(reinterpret_cast<const std::uint8_t*>(sheet.bytes->data())),
        size_(sheet.bytes->size()) {}

  void Read() {
    // At most one cell per 12 bytes: reserving that much costs address
    // space only, and spares the copies of growing.
    sheet_.cells.reserve(size_ / 12);
    if (size_ == 0) return Fail(0, "the file is empty");
    std::size_t pos = 0;
    while (pos < size_) {
      if (size_ - pos < 4) return RunsPast(pos);
      const std::uint16_t id = Word(begin_ + pos);
      const std::size_t length = Word(begin_ + pos + 2);
      if (size_ - pos - 4 < length) return RunsPast(pos);
      if (pos == 0 && !Bof(id, length)) return;
      if (!Take(id, begin_ + pos + 4, length, pos)) return;
      pos += 4 + length;
      ++sheet_.records;
      sheet_.wholeLength = pos;
      if (id == kEof) {
        sheet_.state = TSheetState::kComplete;
        return;
      }
    }
    sheet_.state = TSheetState::kUnterminated;
    sheet_.problem = "the file ends at byte " + std::to_string(pos) + " without an EOF record";
    sheet_.problemOffset = pos;
  }

 private:
  // The first record must be a worksheet's BOF record.
  bool Bof(std::uint16_t id, std::size_t length) {
    if (id != kBof && id != kBof2) {
      Fail(0, "the file does not start with a BOF record (the record at byte 0 has id " +
                  Hex(id) + ")");
      return false;
    }
    if (length < 4) return TooShort(id, 0, length, 4);
    const std::uint16_t type = Word(begin_ + 4 + 2);
    if (type != kWorksheet) {
      Fail(0, "the BOF record at byte 0 is not a worksheet's (type " + Hex(type) + ")");
      return false;
    }
    return true;
  }

  // Takes one whole record; false when it is damaged.
  bool Take(std::uint16_t id, const std::uint8_t* body, std::size_t length, std::size_t pos) {
    switch (id) {
      case kLabel: {
        if (length < kCellHeaderSize + 1) return TooShort(id, pos, length, kCellHeaderSize + 1);
        const std::size_t n = body[kCellHeaderSize];
        if (length < kCellHeaderSize + 1 + n) return TooShort(id, pos, length, kCellHeaderSize + 1 + n);
        TCell& cell = AddCell(body, TCellKind::kText);
        cell.text = std::string_view(reinterpret_cast<const char*>(body) + kCellHeaderSize + 1, n);
        return true;
      }
      case kInteger:
        if (length < kCellHeaderSize + 2) return TooShort(id, pos, length, kCellHeaderSize + 2);
        AddCell(body, TCellKind::kInteger).value = Word(body + kCellHeaderSize);
        return true;
      case kNumber:
        if (length < kCellHeaderSize + 8) return TooShort(id, pos, length, kCellHeaderSize + 8);
        AddCell(body, TCellKind::kNumber).value = Double(body + kCellHeaderSize);
        return true;
      case kColWidth:
        if (length < 4) return TooShort(id, pos, length, 4);
        sheet_.colWidths.push_back({body[0] + 1, body[1] + 1, Word(body + 2)});
        return true;
      case kFormat: {
        if (length < 1) return TooShort(id, pos, length, 1);
        const std::size_t n = body[0];
        if (length < 1 + n) return TooShort(id, pos, length, 1 + n);
        sheet_.formats.emplace_back(reinterpret_cast<const char*>(body) + 1, n);
        return true;
      }
      case kDimensions:  // fixed by the writer; cells are not checked against it
      case kEof:
      default:  // and the records of other programs
        return true;
    }
  }

  TCell& AddCell(const std::uint8_t* body, TCellKind kind) {
    TCell& cell = sheet_.cells.emplace_back();
    cell.row = Word(body) + 1;
    cell.column = Word(body + 2) + 1;
    cell.kind = kind;
    cell.format = body[5] & 0x3F;
    cell.alignment = body[6] & 0x07;
    return cell;
  }

  bool TooShort(std::uint16_t id, std::size_t pos, std::size_t length, std::size_t needed) {
    Fail(pos, std::string("the ") + RecordName(id) + " record at byte " + std::to_string(pos) +
                  " is too short: its body has " + std::to_string(length) +
                  " bytes, it needs " + std::to_string(needed));
    return false;
  }

  void RunsPast(std::size_t pos) {
    const std::size_t left = size_ - pos;
    Fail(pos, "the record at byte " + std::to_string(pos) + " runs past the end of the file (" +
                  std::to_string(left) + (left == 1 ? " byte left)" : " bytes left)"));
  }

  void Fail(std::size_t pos, std::string problem) {
    sheet_.state = TSheetState::kDamaged;
    sheet_.problem = std::move(problem);
    sheet_.problemOffset = pos;
  }

  TSheet& sheet_;
  const std::uint8_t* begin_;
  std::size_t size_;
};

TSheet Refuse(TSheet sheet, std::string_view name) {
  if (sheet.state != TSheetState::kComplete) {
    throw platform::EReadError(std::string(name) + ": " + sheet.problem);
  }
  return sheet;
}

}  // namespace

const TCell* TSheet::CellAt(std::int32_t row, std::int32_t column) const {
  for (auto it = cells.rbegin(); it != cells.rend(); ++it) {
    if (it->row == row && it->column == column) return &*it;
  }
  return nullptr;
}

std::optional<std::string_view> TSheet::FormatOf(const TCell& cell) const {
  if (cell.format >= formats.size()) return std::nullopt;
  return formats[cell.format];
}

TSheet InspectSheet(std::string bytes) {
  TSheet sheet;
  sheet.bytes = std::make_shared<const std::string>(std::move(bytes));
  TSheetReader(sheet).Read();
  return sheet;
}

TSheet InspectXlsFile(const std::string& fileName) {
  return InspectSheet(platform::ReadWholeFile(fileName));
}

TSheet ReadSheet(std::string bytes, std::string_view name) {
  return Refuse(InspectSheet(std::move(bytes)), name);
}

TSheet ReadXlsFile(const std::string& fileName) {
  return Refuse(InspectXlsFile(fileName), fileName);
}

}  // namespace excels
