// Random sequences of writer calls, switching between bulk and
// write-through, with a disk that fills up and empties again. After every
// call the file holds whole records only and is a prefix of what a
// write-through writer on a perfect disk holds after the same successful
// calls and ends where one of the reference's records ends; a call that
// fails reports the same error as the reference or a write error. At the
// end, with room again, both files are the same, and the reader finds in
// them exactly the cells and column widths of the calls that succeeded.
#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "FuzzSupport.h"
#include "MemoryDisk.h"
#include "excels/Excels.h"
#include "excels/XlsReader.h"
#include "platform/Errors.h"

namespace {

using excels::TXlsFile;
using testing_support::TBytes;
using testing_support::TMemoryDisk;

// The one file the calls open.
constexpr const char* kFile = "f";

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

// Follows a growing file: whether it still agrees with the reference,
// looking only at what is new since last time, and ends where one of the
// reference's appends ended (the reference writes whole records).
class FileFollower {
 public:
  void Check(const TBytes& file, TMemoryDisk& reference, int step) {
    const TBytes& expected = reference.File(kFile);
    const std::vector<std::size_t>& ends = reference.AppendEnds(kFile);
    if (file.size() < seen_) seen_ = 0;  // made anew by Open
    FUZZ_CHECK(file.size() <= expected.size() &&
                   std::equal(file.begin() + static_cast<std::ptrdiff_t>(seen_), file.end(),
                              expected.begin() + static_cast<std::ptrdiff_t>(seen_)),
               "the file departs from the reference at step %d", step);
    FUZZ_CHECK(file.empty() || std::binary_search(ends.begin(), ends.end(), file.size()),
               "a record cut short at step %d (%zu bytes)", step, file.size());
    seen_ = file.size();
  }

 private:
  std::size_t seen_ = 0;  // bytes compared with the reference
};

// What the file must hold: the cells and widths of the calls that
// succeeded since the last Open, as the reader gives them.
struct Model {
  std::vector<excels::TCell> cells;
  std::vector<excels::TColWidth> widths;
  std::vector<std::shared_ptr<const std::string>> texts;  // what the cells' texts view

  void Cell(std::int32_t row, std::int32_t column, excels::TCellKind kind, std::uint8_t format,
            excels::TAlignment alignment, double value, std::string_view text = {}) {
    // Left 1, right 3, centre 2, anything else general.
    static constexpr std::uint8_t kCodes[] = {1, 3, 2};
    const std::uint8_t code = alignment < 3 ? kCodes[alignment] : 0;
    excels::TCell cell;
    cell.row = row;
    cell.column = column;
    cell.kind = kind;
    cell.format = format;
    cell.alignment = code;
    cell.value = value;
    cell.text = text;
    cells.push_back(cell);
  }
  void Text(std::int32_t row, std::int32_t column, excels::TAlignment alignment,
            std::shared_ptr<const std::string> text) {
    Cell(row, column, excels::TCellKind::kText, 0, alignment, 0, *text);
    texts.push_back(std::move(text));
  }
  void Integer(std::int32_t row, std::int32_t column, excels::TAlignment alignment,
               std::int32_t value) {
    if (value >= 0 && value <= 65535) {
      Cell(row, column, excels::TCellKind::kInteger, 0, alignment, value);
    } else {
      Cell(row, column, excels::TCellKind::kNumber, 4, alignment, value);
    }
  }
};

// The reader's view of `file` against the model, field by field (values
// by their bits: dates may be NaN).
void CheckReadBack(const TBytes& file, const Model& model) {
  const excels::TSheet sheet = excels::InspectSheet(std::string(file.begin(), file.end()));
  FUZZ_CHECK(sheet.state == excels::TSheetState::kComplete, "read back: %s", sheet.problem.c_str());
  FUZZ_CHECK(sheet.wholeLength == file.size(), "read %zu of %zu bytes", sheet.wholeLength,
             file.size());
  FUZZ_CHECK(sheet.formats.size() == 6 && sheet.formats[5] == "yyyy/mm/dd", "formats");
  FUZZ_CHECK(sheet.cells.size() == model.cells.size(), "%zu cells read, %zu written",
             sheet.cells.size(), model.cells.size());
  for (std::size_t i = 0; i < model.cells.size(); ++i) {
    const excels::TCell got = sheet.cells[i];
    const excels::TCell& want = model.cells[i];
    FUZZ_CHECK(
        got.row == want.row && got.column == want.column && got.kind == want.kind &&
            got.format == want.format && got.alignment == want.alignment &&
            std::bit_cast<std::uint64_t>(got.value) == std::bit_cast<std::uint64_t>(want.value) &&
            got.text == want.text,
        "cell %zu read back differs", i);
  }
  FUZZ_CHECK(sheet.colWidths.size() == model.widths.size(), "%zu widths read, %zu written",
             sheet.colWidths.size(), model.widths.size());
  for (std::size_t i = 0; i < model.widths.size(); ++i) {
    const excels::TColWidth& got = sheet.colWidths[i];
    const excels::TColWidth& want = model.widths[i];
    FUZZ_CHECK(got.firstColumn == want.firstColumn && got.lastColumn == want.lastColumn &&
                   got.width == want.width,
               "width %zu read back differs", i);
  }
}

// Numbers that are mostly valid cell addresses, sometimes just outside.
std::int32_t Address(fuzz::TInput& in, std::int32_t max) {
  const std::uint8_t how = in.Byte();
  switch (how % 8) {
    case 0: return in.Raw<std::int32_t>();
    case 1: return max + how / 8 - 16;  // around the top
    case 2: return how / 8 - 4;         // around 0
    default: return 1 + in.Byte() % 8;
  }
}

long double Number(fuzz::TInput& in) {
  switch (in.Byte() % 4) {
    case 0: return static_cast<long double>(in.Raw<double>());
    case 1: return in.Raw<long double>();  // any bits, also beyond a double
    case 2: return std::ldexp(1.0L, in.Raw<std::int16_t>());
    default: return in.Raw<std::int16_t>() / 4.0L;
  }
}

// A writer call, and what it adds to the model when it succeeds.
struct Call {
  std::function<void(TXlsFile&)> run;
  std::function<void(Model&)> expect;
};

// A writer call read from the input, for op 0 to 9.
Call ReadCall(fuzz::TInput& in, std::uint8_t op) {
  using excels::TCellKind;
  if (op == 8) return {[](TXlsFile& x) { x.Open(kFile); }, [](Model& m) { m = {}; }};
  if (op == 9) return {[](TXlsFile& x) { x.Close(); }, [](Model&) {}};
  if (op == 7) {
    const auto column = Address(in, excels::kMaxColumn);
    const std::uint8_t width = in.Byte();
    return {[=](TXlsFile& x) { x.SetColWidth(column, width); },
            [=](Model& m) {
              m.widths.push_back({column, column, static_cast<std::uint16_t>(width * 255 + 225)});
            }};
  }
  const auto row = Address(in, excels::kMaxRow), column = Address(in, excels::kMaxColumn);
  switch (op) {
    case 0: {
      const auto alignment = static_cast<excels::TAlignment>(in.Byte());
      const std::size_t length = in.Byte() % 2 ? in.Byte() : in.Byte() + 200;  // up to 455
      auto text = std::make_shared<const std::string>(in.Text(length));
      return {[=](TXlsFile& x) { x.WriteString(row, column, alignment, *text); },
              [=](Model& m) { m.Text(row, column, alignment, text); }};
    }
    case 1: {
      const auto value = in.Raw<std::int32_t>();
      return {[=](TXlsFile& x) { x.WriteInteger(row, column, value); },
              [=](Model& m) { m.Integer(row, column, excels::taRightJustify, value); }};
    }
    case 2: {
      const auto alignment = static_cast<excels::TAlignment>(in.Byte());
      const auto value = static_cast<std::int32_t>(in.Raw<std::int16_t>()) * 3;
      return {[=](TXlsFile& x) { x.WriteInteger(row, column, alignment, value); },
              [=](Model& m) { m.Integer(row, column, alignment, value); }};
    }
    case 3: {
      const long double value = Number(in);
      return {[=](TXlsFile& x) { x.WriteNumber(row, column, value); },
              [=](Model& m) {
                m.Cell(row, column, TCellKind::kNumber, 4, excels::taRightJustify,
                       static_cast<double>(value));
              }};
    }
    case 4: {
      const auto alignment = static_cast<excels::TAlignment>(in.Byte());
      const long double value = Number(in);
      return {[=](TXlsFile& x) { x.WriteNumber(row, column, alignment, value); },
              [=](Model& m) {
                m.Cell(row, column, TCellKind::kNumber, 4, alignment, static_cast<double>(value));
              }};
    }
    case 5: {
      const double date = in.Raw<double>();
      return {[=](TXlsFile& x) { x.WriteDate(row, column, date); },
              [=](Model& m) {
                m.Cell(row, column, TCellKind::kNumber, 5, excels::taLeftJustify, date);
              }};
    }
    default: {
      const auto alignment = static_cast<excels::TAlignment>(in.Byte());
      const double date = in.Raw<double>();
      return {[=](TXlsFile& x) { x.WriteDate(row, column, alignment, date); },
              [=](Model& m) { m.Cell(row, column, TCellKind::kNumber, 5, alignment, date); }};
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::TInput in(data, size);
  TMemoryDisk disk, perfect;
  TXlsFile xls(disk.Factory());           // under test
  TXlsFile reference(perfect.Factory());  // write-through, never fails
  xls.SetBulkMode(in.Byte() % 2);
  FileFollower follower;
  Model model;  // of the reference's file
  int step = 0;
  int callsLeft = 20000;  // enough to fill the bulk buffer a few times, and fast

  // Makes the call on the writer under test and, unless the disk refused
  // it, on the reference too.
  auto apply = [&](const Call& call, bool opens) {
    --callsLeft;
    const Outcome got = Run([&] { call.run(xls); });
    if (got.kind == Outcome::kWrite) {
      FUZZ_CHECK(disk.full, "a write error with room on the disk: %s", got.message.c_str());
      if (opens && !xls.IsOpen()) {  // the earlier file was completed and released
        reference.Close();
        perfect.Erase(kFile);
        model = {};
      }
    } else {
      const Outcome expected = Run([&] { call.run(reference); });
      if (expected.kind == Outcome::kDone) call.expect(model);
      FUZZ_CHECK(got == expected, "step %d: '%s' where the reference gives '%s'", step,
                 got.message.c_str(), expected.message.c_str());
    }
    FUZZ_CHECK(xls.IsOpen() == reference.IsOpen(), "open %d, reference open %d", xls.IsOpen(),
               reference.IsOpen());
    follower.Check(disk.File(kFile), perfect, step);
  };

  Call last{[](TXlsFile&) {}, [](Model&) {}};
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
  const TBytes& file = disk.File(kFile);
  FUZZ_CHECK(file == perfect.File(kFile), "the files differ at the end (%zu and %zu bytes)",
             file.size(), perfect.File(kFile).size());
  if (opened || !file.empty()) CheckReadBack(file, model);
  return 0;
}
