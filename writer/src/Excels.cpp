#include "excels/Excels.h"

#include <bit>
#include <cmath>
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

std::uint8_t AlignmentCode(TAlignment alignment) {
  switch (alignment) {
    case taLeftJustify: return 1;
    case taRightJustify: return 3;
    case taCenter: return 2;
  }
  return 0;  // general
}

// Rounds to the nearest double (ties to even, the default rounding mode).
double NarrowToDouble(long double value) {
  if (std::isnan(value)) {
    throw platform::EOverflow("Invalid floating point operation");
  }
  const double narrowed = static_cast<double>(value);
  if (std::isinf(narrowed)) throw platform::EOverflow("Floating point overflow");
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
  } catch (const std::exception&) {
    // Nothing sensible is left to do with a file that cannot be written.
  }
}

void TXlsFile::Open(const std::string& fileName) {
  Close();  // an earlier file is completed first: readers refuse one without EOF
  auto stream = FCreateStream(fileName);

  // One write for the whole header: eight whole records.
  FRecord.size = 0;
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

  stream->Append({FRecord.bytes, FRecord.size});
  FStream = std::move(stream);
}

void TXlsFile::Close() {
  if (!FStream) return;
  FRecord.size = 0;
  WriteWord(kEof);  // EOF: no body
  WriteWord(0);
  EmitRecord();
  FStream.reset();
}

// LABEL: id, 8+n, row, column, attributes 0, code, n, n characters
void TXlsFile::WriteString(std::int32_t row, std::int32_t column,
                           TAlignment alignment, std::string_view text) {
  if (text.size() > kMaxTextLength) {
    throw platform::ERangeError("The text has " + std::to_string(text.size()) +
                                " characters; a cell holds at most 255");
  }
  BeginRecord(row, column);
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
  BeginRecord(row, column);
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
  BeginRecord(row, column);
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
  BeginRecord(1, column);
  const auto index = static_cast<std::uint8_t>(column - 1);
  WriteWord(kColWidth);
  WriteWord(4);
  WriteByte(index);
  WriteByte(index);
  WriteWord(static_cast<std::uint16_t>(width * 255 + 225));
  EmitRecord();
}

void TXlsFile::WriteByte(std::uint8_t value) {
  FRecord.bytes[FRecord.size++] = value;
}

void TXlsFile::WriteWord(std::uint16_t value) {
  WriteByte(static_cast<std::uint8_t>(value));
  WriteByte(static_cast<std::uint8_t>(value >> 8));
}

void TXlsFile::WriteLong(std::uint32_t value) {
  WriteWord(static_cast<std::uint16_t>(value));
  WriteWord(static_cast<std::uint16_t>(value >> 16));
}

// IEEE 754 double, little-endian whatever the host's byte order.
void TXlsFile::WriteDouble(double value) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  WriteLong(static_cast<std::uint32_t>(bits));
  WriteLong(static_cast<std::uint32_t>(bits >> 32));
}

void TXlsFile::WriteChars(std::string_view text) {
  std::memcpy(FRecord.bytes + FRecord.size, text.data(), text.size());
  FRecord.size += text.size();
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
  BeginRecord(row, column);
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

// Checks what every cell and column-width record needs and starts a record.
void TXlsFile::BeginRecord(std::int32_t row, std::int32_t column) {
  if (!FStream) throw platform::ERangeError("No XLS file is open");
  if (row < 1 || row > kMaxRow) {
    throw platform::ERangeError("Row " + std::to_string(row) +
                                " is out of range (1 to 65536)");
  }
  if (column < 1 || column > kMaxColumn) {
    throw platform::ERangeError("Column " + std::to_string(column) +
                                " is out of range (1 to 256)");
  }
  FRecord.size = 0;
}

void TXlsFile::EmitRecord() { FStream->Append({FRecord.bytes, FRecord.size}); }

}  // namespace excels
