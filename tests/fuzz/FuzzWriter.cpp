// Random sequences of writer calls, switching between bulk and
// write-through, with a disk that fills up and empties again. After every
// call the file holds whole records only and is a prefix of what a
// write-through writer on a perfect disk holds after the same successful
// calls; a call that fails reports the same error as the reference or a
// write error. At the end, with room again, both files are the same and
// end on the EOF record, and walking the file record by record finds each
// record with the length its kind requires.
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "../writer/RecordWalk.h"
#include "FuzzSupport.h"
#include "excels/Excels.h"
#include "platform/Errors.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using excels::TXlsFile;

// One file; appends fail, storing nothing, while `full` is set.
struct Disk {
  Bytes file;
  bool full = false;

  class Sink : public excels::TRecordSink {
   public:
    explicit Sink(Disk& disk) : disk_(disk) {}
    void Append(std::span<const std::uint8_t> bytes) override {
      if (disk_.full) throw platform::EWriteError("Cannot write file f: No space left on device");
      disk_.file.insert(disk_.file.end(), bytes.begin(), bytes.end());
    }

   private:
    Disk& disk_;
  };

  excels::TSinkFactory Factory() {
    return [this](const std::string&) {
      file.clear();
      return std::make_unique<Sink>(*this);
    };
  }
};

// What a call left: no error, or the error's kind and message.
struct Outcome {
  enum Kind { kDone, kWrite, kRange, kOverflow } kind = kDone;
  std::string message;
  bool operator==(const Outcome&) const = default;
};

template <typename Call>
Outcome Run(Call call) {
  try {
    call();
    return {};
  } catch (const platform::EWriteError& e) {
    return {Outcome::kWrite, e.what()};
  } catch (const platform::ERangeError& e) {
    return {Outcome::kRange, e.what()};
  } catch (const platform::EOverflow& e) {
    return {Outcome::kOverflow, e.what()};
  }
}

// Follows a growing file: whether it ends on a whole record and still
// agrees with the reference, looking only at what is new since last time.
class FileFollower {
 public:
  void Check(const Bytes& file, const Bytes& reference, int step) {
    if (file.size() < seen_) seen_ = recordEnd_ = 0;  // made anew by Open
    FUZZ_CHECK(file.size() <= reference.size() &&
                   std::equal(file.begin() + static_cast<std::ptrdiff_t>(seen_), file.end(),
                              reference.begin() + static_cast<std::ptrdiff_t>(seen_)),
               "the file departs from the reference at step %d", step);
    while (recordEnd_ + 4 <= file.size()) {
      const std::size_t length = file[recordEnd_ + 2] | file[recordEnd_ + 3] << 8;
      if (recordEnd_ + 4 + length > file.size()) break;
      recordEnd_ += 4 + length;
    }
    FUZZ_CHECK(recordEnd_ == file.size(), "a record cut short at step %d (%zu of %zu bytes)",
               step, recordEnd_, file.size());
    seen_ = file.size();
  }

 private:
  std::size_t seen_ = 0;       // bytes compared with the reference
  std::size_t recordEnd_ = 0;  // end of the last whole record
};

// Numbers that are mostly valid cell addresses, sometimes just outside.
std::int32_t Address(fuzz::Input& in, std::int32_t max) {
  const std::uint8_t how = in.Byte();
  switch (how % 8) {
    case 0: return in.Raw<std::int32_t>();
    case 1: return max + how / 8 - 16;  // around the top
    case 2: return how / 8 - 4;         // around 0
    default: return 1 + in.Byte() % 8;
  }
}

long double Number(fuzz::Input& in) {
  switch (in.Byte() % 4) {
    case 0: return static_cast<long double>(in.Raw<double>());
    case 1: return in.Raw<long double>();  // any bits, also beyond a double
    case 2: return std::ldexp(1.0L, in.Raw<std::int16_t>());
    default: return in.Raw<std::int16_t>() / 4.0L;
  }
}

// The checks on a finished file: header, records of known kinds with the
// lengths they require, the EOF record last and only there.
void CheckFile(const Bytes& file) {
  const testing_support::Walk walk = testing_support::WalkRecords(file);
  FUZZ_CHECK(walk.whole, "the file ends inside a record (%zu bytes)", file.size());
  FUZZ_CHECK(walk.records.size() >= 9, "no header and EOF");
  static const std::uint16_t kHeader[] = {0x0809, 0x0000, 0x1E, 0x1E, 0x1E, 0x1E, 0x1E, 0x1E};
  for (std::size_t i = 0; i < 8; ++i) {
    FUZZ_CHECK(walk.records[i].id == kHeader[i], "record %zu of the header is %04X", i,
               walk.records[i].id);
  }
  std::size_t pos = 95;
  for (std::size_t i = 8; i < walk.records.size(); ++i) {
    const auto [id, length] = walk.records[i];
    const bool last = i + 1 == walk.records.size();
    FUZZ_CHECK((id == 0x000A) == last, "EOF record at %zu of %zu", i, walk.records.size());
    switch (id) {
      case 0x0004: FUZZ_CHECK(length == 8 + file[pos + 11], "LABEL length %u", length); break;
      case 0x0002: FUZZ_CHECK(length == 9, "INTEGER length %u", length); break;
      case 0x0003: FUZZ_CHECK(length == 15, "NUMBER length %u", length); break;
      case 0x0024: FUZZ_CHECK(length == 4, "COLWIDTH length %u", length); break;
      case 0x000A: FUZZ_CHECK(length == 0, "EOF length %u", length); break;
      default: FUZZ_CHECK(false, "record id %04X", id);
    }
    pos += 4 + length;
  }
}

// A writer call read from the input, for op 0 to 9.
std::function<void(TXlsFile&)> ReadCall(fuzz::Input& in, std::uint8_t op) {
  switch (op) {
    case 0: {
      const auto row = Address(in, excels::kMaxRow), column = Address(in, excels::kMaxColumn);
      const auto alignment = static_cast<excels::TAlignment>(in.Byte());
      const std::size_t length = in.Byte() % 2 ? in.Byte() : in.Byte() + 200;  // up to 455
      const std::string text = in.Text(length);
      return [=](TXlsFile& x) { x.WriteString(row, column, alignment, text); };
    }
    case 1: {
      const auto row = Address(in, excels::kMaxRow), column = Address(in, excels::kMaxColumn);
      const auto value = in.Raw<std::int32_t>();
      return [=](TXlsFile& x) { x.WriteInteger(row, column, value); };
    }
    case 2: {
      const auto row = Address(in, excels::kMaxRow), column = Address(in, excels::kMaxColumn);
      const auto alignment = static_cast<excels::TAlignment>(in.Byte());
      const auto value = static_cast<std::int32_t>(in.Raw<std::int16_t>()) * 3;
      return [=](TXlsFile& x) { x.WriteInteger(row, column, alignment, value); };
    }
    case 3: {
      const auto row = Address(in, excels::kMaxRow), column = Address(in, excels::kMaxColumn);
      const long double value = Number(in);
      return [=](TXlsFile& x) { x.WriteNumber(row, column, value); };
    }
    case 4: {
      const auto row = Address(in, excels::kMaxRow), column = Address(in, excels::kMaxColumn);
      const auto alignment = static_cast<excels::TAlignment>(in.Byte());
      const long double value = Number(in);
      return [=](TXlsFile& x) { x.WriteNumber(row, column, alignment, value); };
    }
    case 5: {
      const auto row = Address(in, excels::kMaxRow), column = Address(in, excels::kMaxColumn);
      const double date = in.Raw<double>();
      return [=](TXlsFile& x) { x.WriteDate(row, column, date); };
    }
    case 6: {
      const auto row = Address(in, excels::kMaxRow), column = Address(in, excels::kMaxColumn);
      const auto alignment = static_cast<excels::TAlignment>(in.Byte());
      const double date = in.Raw<double>();
      return [=](TXlsFile& x) { x.WriteDate(row, column, alignment, date); };
    }
    case 7: {
      const auto column = Address(in, excels::kMaxColumn);
      const std::uint8_t width = in.Byte();
      return [=](TXlsFile& x) { x.SetColWidth(column, width); };
    }
    case 8: return [](TXlsFile& x) { x.Open("f"); };
    default: return [](TXlsFile& x) { x.Close(); };
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  Disk disk, perfect;
  TXlsFile xls(disk.Factory());           // under test
  TXlsFile reference(perfect.Factory());  // write-through, never fails
  xls.SetBulkMode(in.Byte() % 2);
  FileFollower follower;
  int step = 0;
  int callsLeft = 20000;  // enough to fill the bulk buffer a few times, and fast

  // Makes the call on the writer under test and, unless the disk refused
  // it, on the reference too.
  auto apply = [&](const std::function<void(TXlsFile&)>& call, bool opens) {
    --callsLeft;
    const Outcome got = Run([&] { call(xls); });
    if (got.kind == Outcome::kWrite) {
      FUZZ_CHECK(disk.full, "a write error with room on the disk: %s", got.message.c_str());
      if (opens && !xls.IsOpen()) {  // the earlier file was completed and released
        reference.Close();
        perfect.file.clear();
      }
    } else {
      const Outcome expected = Run([&] { call(reference); });
      FUZZ_CHECK(got == expected, "step %d: '%s' where the reference gives '%s'", step,
                 got.message.c_str(), expected.message.c_str());
    }
    FUZZ_CHECK(xls.IsOpen() == reference.IsOpen(), "open %d, reference open %d", xls.IsOpen(),
               reference.IsOpen());
    follower.Check(disk.file, perfect.file, step);
  };

  std::function<void(TXlsFile&)> last = [](TXlsFile&) {};
  bool lastOpens = false;
  for (; callsLeft > 0 && !in.Empty(); ++step) {
    const std::uint8_t op = in.Byte() % 14;
    if (op == 10) {
      disk.full = !disk.full;
    } else if (op == 11) {
      // Switching the mode off writes the buffer, which may fail.
      const Outcome o = Run([&] { xls.SetBulkMode(!xls.BulkMode()); });
      FUZZ_CHECK(o.kind == Outcome::kDone || (o.kind == Outcome::kWrite && xls.BulkMode()),
                 "switching the mode: %s", o.message.c_str());
    } else if (op == 12) {
      const Outcome o = Run([&] { xls.Flush(); });
      FUZZ_CHECK(o.kind == Outcome::kDone || o.kind == Outcome::kWrite, "Flush: %s",
                 o.message.c_str());
    } else if (op == 13) {
      // The last call again, many times: enough to fill the bulk buffer.
      const int times = in.Byte() * 16 + 1;
      for (int i = 0; i < times && callsLeft > 0; ++i) apply(last, lastOpens);
    } else {
      last = ReadCall(in, op);
      lastOpens = op == 8;
      apply(last, lastOpens);
    }
  }

  disk.full = false;
  const bool opened = xls.IsOpen();
  xls.Close();
  reference.Close();
  FUZZ_CHECK(disk.file == perfect.file, "the files differ at the end (%zu and %zu bytes)",
             disk.file.size(), perfect.file.size());
  if (opened || !disk.file.empty()) CheckFile(disk.file);
  return 0;
}
