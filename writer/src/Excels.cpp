#include "excels/Excels.h"

#include <cmath>

#include "platform/Errors.h"
#include "platform/FileStream.h"

namespace excels {

namespace {

class TFileSink final : public TRecordSink {
 public:
  explicit TFileSink(const std::string& fileName)
      : stream_(platform::TFileStream::Create(fileName)) {}
  void Append(std::span<const std::uint8_t> bytes) override { stream_->Write(bytes); }
  void Close() override { stream_->Close(); }

 private:
  std::unique_ptr<platform::TFileStream> stream_;
};

[[noreturn, gnu::cold, gnu::noinline]] void RefuseRecord(bool open, std::int32_t row,
                                                         std::int32_t column) {
  if (!open) throw platform::ERangeError("No XLS file is open");
  if (row < 1 || row > kMaxRow) {
    throw platform::ERangeError("Row " + std::to_string(row) + " is out of range (1 to " +
                                std::to_string(kMaxRow) + ")");
  }
  throw platform::ERangeError("Column " + std::to_string(column) + " is out of range (1 to " +
                              std::to_string(kMaxColumn) + ")");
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
  if (!std::isfinite(narrowed)) [[unlikely]]
    RefuseValue(narrowed);
  return narrowed;
}

}  // namespace

TXlsFile::TXlsFile()
    : TXlsFile([](const std::string& fileName) { return std::make_unique<TFileSink>(fileName); }) {}

TXlsFile::TXlsFile(TSinkFactory createSink) : FCreateSink(std::move(createSink)) {}

TXlsFile::~TXlsFile() {
  try {
    Close();
  } catch (...) {
    // Nothing sensible is left to do with a file that cannot be written.
  }
}

void TXlsFile::Open(const std::string& fileName) {
  Close();  // an earlier file is completed first: readers refuse one without EOF
  auto stream = FCreateSink(fileName);

  // One write for the whole header, in either mode: eight whole records.
  const std::uint8_t* const end = record::EncodeHeader(FRecord);
  stream->Append({FRecord, static_cast<std::size_t>(end - FRecord)});
  FSink = std::move(stream);
  ResetRoom();
}

void TXlsFile::Close() {
  if (!FSink) return;
  EmitRecord(record::EncodeEof(StartRecord(record::kEofSize)));
  if (FBulk) {
    try {
      Flush();
    } catch (...) {
      FTail -= record::kEofSize;  // a repeated Close appends it again
      FRoom += record::kEofSize;
      throw;
    }
  }
  // Released whatever the system says of it: that cannot be repeated.
  const std::unique_ptr<TRecordSink> sink = std::move(FSink);
  ResetRoom();
  sink->Close();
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
  if (!FBulk || !FSink || Buffered() == 0) return;
  FSink->Append({FBuffer.get(), Buffered()});  // all or nothing
  FTail = FBuffer.get();
  FRoom = kBulkBufferSize;
}

void TXlsFile::WriteStringChecked(std::int32_t row, std::int32_t column, TAlignment alignment,
                                  std::string_view text) {
  if (text.size() > kMaxTextLength) {
    throw platform::ERangeError("The text has " + std::to_string(text.size()) +
                                " characters; a cell holds at most " +
                                std::to_string(kMaxTextLength));
  }
  std::uint8_t* out = BeginRecord(row, column, record::kLabelSize + text.size());
  EmitRecord(record::EncodeLabel(out, row, column, detail::AlignmentCode(alignment), text));
}

// INTEGER record for 0..65535, else a NUMBER record.
void TXlsFile::WriteIntegerChecked(std::int32_t row, std::int32_t column, TAlignment alignment,
                                   std::int32_t value) {
  if (value < 0 || value > 0xFFFF) {
    WriteNumber(row, column, alignment, static_cast<long double>(value));
    return;
  }
  std::uint8_t* out = BeginRecord(row, column, record::kIntegerSize);
  EmitRecord(record::EncodeInteger(out, row, column, detail::AlignmentCode(alignment),
                                   static_cast<std::uint16_t>(value)));
}

void TXlsFile::WriteNumberChecked(std::int32_t row, std::int32_t column, TAlignment alignment,
                                  long double value) {
  std::uint8_t* out = BeginRecord(row, column, record::kNumberSize);
  const double narrowed = NarrowToDouble(value);  // before any byte is kept
  EmitRecord(record::EncodeNumber(out, row, column, record::kNumberFormat,
                                  detail::AlignmentCode(alignment), narrowed));
}

void TXlsFile::WriteDateChecked(std::int32_t row, std::int32_t column, TAlignment alignment,
                                TDateTime date) {
  std::uint8_t* out = BeginRecord(row, column, record::kNumberSize);
  EmitRecord(record::EncodeNumber(out, row, column, record::kDateFormat,
                                  detail::AlignmentCode(alignment), date));
}

void TXlsFile::SetColWidthChecked(std::int32_t column, std::uint8_t width) {
  std::uint8_t* out = BeginRecord(1, column, record::kColWidthSize);
  EmitRecord(record::EncodeColWidth(out, column, width));
}

// The checks are one branch on the path every checked call takes.
std::uint8_t* TXlsFile::BeginRecord(std::int32_t row, std::int32_t column, std::size_t size) {
  if (!FSink || !detail::ValidCell(row, column)) [[unlikely]] {
    RefuseRecord(FSink != nullptr, row, column);
  }
  return StartRecord(size);
}

// In bulk mode the buffer is written first when the record would not fit;
// if that write fails, the record is not started and nothing changes.
std::uint8_t* TXlsFile::StartRecord(std::size_t size) {
  if (!FBulk) return FRecord;
  if (size > FRoom) [[unlikely]]
    Flush();
  return FTail;
}

void TXlsFile::EmitRecord(std::uint8_t* end) {
  if (FBulk) {
    TakeBulk(static_cast<std::size_t>(end - FTail));
  } else {
    FSink->Append({FRecord, static_cast<std::size_t>(end - FRecord)});
  }
}

std::size_t TXlsFile::Buffered() const { return static_cast<std::size_t>(FTail - FBuffer.get()); }

void TXlsFile::ResetRoom() { FRoom = FBulk && FSink ? kBulkBufferSize - Buffered() : 0; }

}  // namespace excels
