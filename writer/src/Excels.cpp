#include "excels/Excels.h"

#include <bit>
#include <cmath>
#include <concepts>
#include <cstring>

#include "platform/Errors.h"
#include "platform/FileStream.h"

namespace excels {

namespace {

// Record ids.
constexpr std::uint16_t kDimensions = 0x0000;
constexpr std::uint16_t kInteger = 0x0002;
constexpr std::uint16_t kNumber = 0x0003;
constexpr std::uint16_t kLabel = 0x0004;
constexpr std::uint16_t kEof = 0x000A;
constexpr std::uint16_t kFormat = 0x001E;
constexpr std::uint16_t kColWidth = 0x0024;
constexpr std::uint16_t kBof = 0x0809;

// Cell attribute words: byte 0 always 0, byte 1 the number format index.
constexpr std::uint16_t kGeneralFormat = 0x0000;  // format 0 "General"
constexpr std::uint16_t kNumberFormat = 0x0400;   // format 4 "# ### ##0.00"
constexpr std::uint16_t kDateFormat = 0x0500;     // format 5 "yyyy/mm/dd"

// Formats 0 to 5, in file order.
constexpr std::string_view kFormats[] = {
    "General", "0", "0.00", "# ### ##0", "# ### ##0.00", "yyyy/mm/dd",
};

class FileSink final : public TRecordSink {
 public:
  explicit FileSink(const std::string& fileName)
      : stream_(platform::TFileStream::Create(fileName)) {}
  void Append(std::span<const std::uint8_t> bytes) override {
    stream_->Write(bytes);
  }

 private:
  std::unique_ptr<platform::TFileStream> stream_;
};

[[noreturn, gnu::cold, gnu::noinline]] void RefuseRecord(bool open,
                                                       std::int32_t row,
                                                       std::int32_t column) {
  if (!open) throw platform::ERangeError("No XLS file is open");
  if (row < 1 || row > kMaxRow) {
    throw platform::ERangeError("Row " + std::to_string(row) +
                                " is out of range (1 to 65536)");
  }
  throw platform::ERangeError("Column " + std::to_string(column) +
                              " is out of range (1 to 256)");
}

// Stores `value` little-endian at `out`; returns the end of what it stored.
template <std::unsigned_integral T>
std::uint8_t* StoreLittleEndian(std::uint8_t* out, T value) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(out, &value, sizeof value);  // one move
    return out + sizeof value;
  } else {
    for (std::size_t i = 0; i < sizeof value; ++i) {
      *out++ = static_cast<std::uint8_t>(value >> (8 * i));
    }
    return out;
  }
}

std::uint8_t AlignmentCode(TAlignment alignment) {
  switch (alignment) {
    case taLeftJustify: return 1;
    case taRightJustify: return 3;
    case taCenter: return 2;
  }
  return 0;  // general
}

[[noreturn, gnu::cold, gnu::noinline]] void RefuseValue(double narrowed) {
  if (std::isnan(narrowed)) {
    throw platform::EOverflow("Invalid floating point operation");
  }
  throw platform::EOverflow("Floating point overflow");
}

// Rounds to the nearest double (ties to even, the default rounding mode).
// A NaN stays NaN, so one test after the narrowing finds both failures.
double NarrowToDouble(long double value) {
  const double narrowed = static_cast<double>(value);
  if (!std::isfinite(narrowed)) [[unlikely]] RefuseValue(narrowed);
  return narrowed;
}

}  // namespace

TXlsFile::TXlsFile()
    : TXlsFile([](const std::string& fileName) {
        return std::make_unique<FileSink>(fileName);
      }) {}

TXlsFile::TXlsFile(TSinkFactory createStream)
    : FCreateStream(std::move(createStream)) {}

TXlsFile::~TXlsFile() {
  try {
    Close();
  } catch (...) {
    // Nothing sensible is left to do with a file that cannot be written.
  }
}

void TXlsFile::Open(const std::string& fileName) {
  Close();  // an earlier file is completed first: readers refuse one without EOF
  auto stream = FCreateStream(fileName);

  // One write for the whole header, in either mode: eight whole records.
  FEnd = FRecord;
  WriteWord(kBof);  // BOF: version 0, type 0x0010 worksheet, zero
  WriteWord(6);
  WriteWord(0);
  WriteWord(0x0010);
  WriteWord(0);
  WriteWord(kDimensions);  // DIMENSIONS: rows 0..32767, columns 0..126
  WriteWord(8);
  WriteWord(0);
  WriteWord(0x7FFF);
  WriteWord(0);
  WriteWord(0x007E);
  for (std::string_view format : kFormats) WriteFormat(format);

  stream->Append({FRecord, static_cast<std::size_t>(FEnd - FRecord)});
  FStream = std::move(stream);
}

void TXlsFile::Close() {
  if (!FStream) return;
  constexpr std::size_t kEofSize = 4;
  StartRecord(kEofSize);
  WriteWord(kEof);  // EOF: no body
  WriteWord(0);
  EmitRecord();
  if (FBulk) {
    try {
      Flush();
    } catch (...) {
      FBuffered -= kEofSize;  // a repeated Close appends it again
      throw;
    }
  }
  FStream.reset();
}

void TXlsFile::SetBulkMode(bool bulk) {
  if (bulk == FBulk) return;
  if (bulk) {
    FBuffer = std::make_unique_for_overwrite<std::uint8_t[]>(kBulkBufferSize);
    FBuffered = 0;
  } else {
    Flush();
    FBuffer.reset();
  }
  FBulk = bulk;
}

void TXlsFile::Flush() {
  if (!FBulk || !FStream || FBuffered == 0) return;
  FStream->Append({FBuffer.get(), FBuffered});  // all or nothing
  FBuffered = 0;
}

// LABEL: id, 8+n, row, column, attributes 0, code, n, n characters
void TXlsFile::WriteString(std::int32_t row, std::int32_t column,
                           TAlignment alignment, std::string_view text) {
  if (text.size() > kMaxTextLength) {
    throw platform::ERangeError("The text has " + std::to_string(text.size()) +
                                " characters; a cell holds at most 255");
  }
  BeginRecord(row, column, 12 + text.size());
  WriteWord(kLabel);
  WriteWord(static_cast<std::uint16_t>(8 + text.size()));
  WriteCellStart(row, column, kGeneralFormat, alignment);
  WriteByte(static_cast<std::uint8_t>(text.size()));
  WriteChars(text);
  EmitRecord();
}

void TXlsFile::WriteInteger(std::int32_t row, std::int32_t column,
                            TAlignment alignment, std::int32_t value) {
  if (value < 0 || value > 0xFFFF) {
    WriteNumber(row, column, alignment, static_cast<long double>(value));
  } else {
    WriteWordCell(row, column, alignment, static_cast<std::uint16_t>(value));
  }
}

void TXlsFile::WriteInteger(std::int32_t row, std::int32_t column,
                            std::int32_t value) {
  WriteInteger(row, column, taRightJustify, value);
}

// NUMBER: id, 15, row, column, attributes 0x0400, code, double
void TXlsFile::WriteNumber(std::int32_t row, std::int32_t column,
                           TAlignment alignment, long double value) {
  BeginRecord(row, column, 19);
  const double narrowed = NarrowToDouble(value);  // before any byte is encoded
  WriteWord(kNumber);
  WriteWord(15);
  WriteCellStart(row, column, kNumberFormat, alignment);
  WriteDouble(narrowed);
  EmitRecord();
}

void TXlsFile::WriteNumber(std::int32_t row, std::int32_t column,
                           long double value) {
  WriteNumber(row, column, taRightJustify, value);
}

// NUMBER: id, 15, row, column, attributes 0x0500, code, day count
void TXlsFile::WriteDate(std::int32_t row, std::int32_t column,
                         TAlignment alignment, TDateTime date) {
  BeginRecord(row, column, 19);
  WriteWord(kNumber);
  WriteWord(15);
  WriteCellStart(row, column, kDateFormat, alignment);
  WriteDouble(date);
  EmitRecord();
}

void TXlsFile::WriteDate(std::int32_t row, std::int32_t column,
                         TDateTime date) {
  WriteDate(row, column, taLeftJustify, date);
}

// COLWIDTH: id, 4, first column, last column, width*255+225
void TXlsFile::SetColWidth(std::int32_t column, std::uint8_t width) {
  BeginRecord(1, column, 8);
  const auto index = static_cast<std::uint8_t>(column - 1);
  WriteWord(kColWidth);
  WriteWord(4);
  WriteByte(index);
  WriteByte(index);
  WriteWord(static_cast<std::uint16_t>(width * 255 + 225));
  EmitRecord();
}

// Each primitive stores through a copy of FEnd and moves FEnd on after the
// store: the compiler must assume that a byte store may change FEnd, and
// this order still lets it keep FEnd in a register and merge the stores of
// a record into a few moves.
void TXlsFile::WriteByte(std::uint8_t value) {
  FEnd = StoreLittleEndian(FEnd, value);
}

void TXlsFile::WriteWord(std::uint16_t value) {
  FEnd = StoreLittleEndian(FEnd, value);
}

void TXlsFile::WriteLong(std::uint32_t value) {
  FEnd = StoreLittleEndian(FEnd, value);
}

// IEEE 754 double, little-endian whatever the host's byte order.
void TXlsFile::WriteDouble(double value) {
  FEnd = StoreLittleEndian(FEnd, std::bit_cast<std::uint64_t>(value));
}

void TXlsFile::WriteChars(std::string_view text) {
  std::uint8_t* const end = FEnd;
  std::memcpy(end, text.data(), text.size());
  FEnd = end + text.size();
}

// row-1, column-1 (words), attribute word, alignment code byte
void TXlsFile::WriteCellHeader(std::int32_t row, std::int32_t column,
                               std::uint16_t attributes, std::uint8_t code) {
  WriteWord(static_cast<std::uint16_t>(row - 1));
  WriteWord(static_cast<std::uint16_t>(column - 1));
  WriteWord(attributes);
  WriteByte(code);
}

void TXlsFile::WriteCellStart(std::int32_t row, std::int32_t column,
                              std::uint16_t attributes, TAlignment alignment) {
  WriteCellHeader(row, column, attributes, AlignmentCode(alignment));
}

// INTEGER: id, 9, row, column, attributes 0, code, value
void TXlsFile::WriteWordCell(std::int32_t row, std::int32_t column,
                             TAlignment alignment, std::uint16_t value) {
  BeginRecord(row, column, 13);
  WriteWord(kInteger);
  WriteWord(9);
  WriteCellStart(row, column, kGeneralFormat, alignment);
  WriteWord(value);
  EmitRecord();
}

// FORMAT: id, 1+n, n, n characters
void TXlsFile::WriteFormat(std::string_view format) {
  WriteWord(kFormat);
  WriteWord(static_cast<std::uint16_t>(1 + format.size()));
  WriteByte(static_cast<std::uint8_t>(format.size()));
  WriteChars(format);
}

// Checks what every cell and column-width record needs and starts a record
// of `size` bytes. The checks are one branch on the path every cell takes.
void TXlsFile::BeginRecord(std::int32_t row, std::int32_t column,
                           std::size_t size) {
  if (!FStream || row < 1 || row > kMaxRow || column < 1 || column > kMaxColumn)
      [[unlikely]] {
    RefuseRecord(FStream != nullptr, row, column);
  }
  StartRecord(size);
}

// Points the encoding at where a record of `size` bytes goes. In bulk mode
// the buffer is written first when the record would not fit; if that write
// fails, the record is not started and nothing changes.
void TXlsFile::StartRecord(std::size_t size) {
  if (!FBulk) {
    FEnd = FRecord;
    return;
  }
  if (FBuffered + size > kBulkBufferSize) [[unlikely]] Flush();
  FEnd = FBuffer.get() + FBuffered;
}

// Hands the encoded record to the sink, or in bulk mode keeps it in the
// buffer.
void TXlsFile::EmitRecord() {
  if (FBulk) {
    FBuffered = static_cast<std::size_t>(FEnd - FBuffer.get());
  } else {
    FStream->Append({FRecord, static_cast<std::size_t>(FEnd - FRecord)});
  }
}

}  // namespace excels
