#include "excels/Excels.h"

#include <cmath>

#include "platform/Errors.h"
#include "platform/FileStream.h"

namespace excels {

namespace {

using detail::WriteByte;
using detail::WriteWord;

// Record ids of the header and the end (the cells' are in the header file).
constexpr std::uint16_t kDimensions = 0x0000;
constexpr std::uint16_t kEof = 0x000A;
constexpr std::uint16_t kFormat = 0x001E;
constexpr std::uint16_t kBof = 0x0809;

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

// FORMAT: id, 1+n, n, n characters
std::uint8_t* WriteFormat(std::uint8_t* out, std::string_view format) {
  out = WriteWord(out, kFormat);
  out = WriteWord(out, static_cast<std::uint16_t>(1 + format.size()));
  out = WriteByte(out, static_cast<std::uint8_t>(format.size()));
  std::memcpy(out, format.data(), format.size());
  return out + format.size();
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
  std::uint8_t* out = FRecord;
  for (std::uint16_t word : {kBof, std::uint16_t{6}, std::uint16_t{0},
                             std::uint16_t{0x0010}, std::uint16_t{0}}) {
    out = WriteWord(out, word);  // BOF: version 0, type 0x0010 worksheet, zero
  }
  for (std::uint16_t word : {kDimensions, std::uint16_t{8}, std::uint16_t{0},
                             std::uint16_t{0x7FFF}, std::uint16_t{0},
                             std::uint16_t{0x007E}}) {
    out = WriteWord(out, word);  // DIMENSIONS: rows 0..32767, columns 0..126
  }
  for (std::string_view format : kFormats) out = WriteFormat(out, format);

  stream->Append({FRecord, static_cast<std::size_t>(out - FRecord)});
  FStream = std::move(stream);
  ResetRoom();
}

void TXlsFile::Close() {
  if (!FStream) return;
  constexpr std::size_t kEofSize = 4;
  std::uint8_t* out = StartRecord(kEofSize);
  out = WriteWord(out, kEof);  // EOF: no body
  EmitRecord(WriteWord(out, 0));
  if (FBulk) {
    try {
      Flush();
    } catch (...) {
      FTail -= kEofSize;  // a repeated Close appends it again
      FRoom += kEofSize;
      throw;
    }
  }
  FStream.reset();
  ResetRoom();
}

void TXlsFile::SetBulkMode(bool bulk) {
  if (bulk == FBulk) return;
  if (bulk) {
    FBuffer = std::make_unique_for_overwrite<std::uint8_t[]>(kBulkBufferSize);
    FTail = FBuffer.get();
  } else {
    Flush();
    FBuffer.reset();
    FTail = nullptr;
  }
  FBulk = bulk;
  ResetRoom();
}

void TXlsFile::Flush() {
  if (!FBulk || !FStream || Buffered() == 0) return;
  FStream->Append({FBuffer.get(), Buffered()});  // all or nothing
  FTail = FBuffer.get();
  FRoom = kBulkBufferSize;
}

void TXlsFile::WriteStringChecked(std::int32_t row, std::int32_t column,
                                  TAlignment alignment, std::string_view text) {
  if (text.size() > kMaxTextLength) {
    throw platform::ERangeError("The text has " + std::to_string(text.size()) +
                                " characters; a cell holds at most 255");
  }
  std::uint8_t* out = BeginRecord(row, column, detail::kLabelSize + text.size());
  EmitRecord(detail::PutLabel(out, row, column, alignment, text));
}

// INTEGER record for 0..65535, else a NUMBER record.
void TXlsFile::WriteIntegerChecked(std::int32_t row, std::int32_t column,
                                   TAlignment alignment, std::int32_t value) {
  if (value < 0 || value > 0xFFFF) {
    WriteNumber(row, column, alignment, static_cast<long double>(value));
    return;
  }
  std::uint8_t* out = BeginRecord(row, column, detail::kIntegerSize);
  EmitRecord(detail::WriteWordCell(out, row, column, alignment,
                                static_cast<std::uint16_t>(value)));
}

void TXlsFile::WriteNumberChecked(std::int32_t row, std::int32_t column,
                                  TAlignment alignment, long double value) {
  std::uint8_t* out = BeginRecord(row, column, detail::kNumberSize);
  const double narrowed = NarrowToDouble(value);  // before any byte is kept
  EmitRecord(detail::PutNumber(out, row, column, detail::kNumberFormat,
                               alignment, narrowed));
}

void TXlsFile::WriteDateChecked(std::int32_t row, std::int32_t column,
                                TAlignment alignment, TDateTime date) {
  std::uint8_t* out = BeginRecord(row, column, detail::kNumberSize);
  EmitRecord(detail::PutNumber(out, row, column, detail::kDateFormat,
                               alignment, date));
}

void TXlsFile::SetColWidthChecked(std::int32_t column, std::uint8_t width) {
  std::uint8_t* out = BeginRecord(1, column, detail::kColWidthSize);
  EmitRecord(detail::PutColWidth(out, column, width));
}

// The checks are one branch on the path every checked call takes.
std::uint8_t* TXlsFile::BeginRecord(std::int32_t row, std::int32_t column,
                                    std::size_t size) {
  if (!FStream || !detail::ValidCell(row, column)) [[unlikely]] {
    RefuseRecord(FStream != nullptr, row, column);
  }
  return StartRecord(size);
}

// In bulk mode the buffer is written first when the record would not fit;
// if that write fails, the record is not started and nothing changes.
std::uint8_t* TXlsFile::StartRecord(std::size_t size) {
  if (!FBulk) return FRecord;
  if (size > FRoom) [[unlikely]] Flush();
  return FTail;
}

void TXlsFile::EmitRecord(std::uint8_t* end) {
  if (FBulk) {
    TakeBulk(static_cast<std::size_t>(end - FTail));
  } else {
    FStream->Append({FRecord, static_cast<std::size_t>(end - FRecord)});
  }
}

std::size_t TXlsFile::Buffered() const {
  return static_cast<std::size_t>(FTail - FBuffer.get());
}

void TXlsFile::ResetRoom() {
  FRoom = FBulk && FStream ? kBulkBufferSize - Buffered() : 0;
}

}  // namespace excels
