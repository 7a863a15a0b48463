#include "excels/Completion.h"

#include <algorithm>
#include <new>
#include <string>
#include <string_view>

#include "excels/RecordFormat.h"
#include "platform/Errors.h"
#include "platform/LockedFile.h"

namespace excels {

namespace {

using record::DecodeWord;
using record::kRecordHeaderSize;
using record::LongestBodyOf;

std::uint16_t Word(std::string_view bytes, std::size_t at) {
  return DecodeWord(reinterpret_cast<const std::uint8_t*>(bytes.data()) + at);
}

// Whether the record at `pos` runs past the end of `bytes`.
bool RunsPastTheEnd(std::string_view bytes, std::size_t pos) {
  const std::size_t left = bytes.size() - pos;
  return left < kRecordHeaderSize || left < kRecordHeaderSize + std::size_t{Word(bytes, pos + 2)};
}

// Whether the record at `pos` claims no more bytes than its kind can hold
// (true when even its header is cut).
bool FitsItsKind(std::string_view bytes, std::size_t pos) {
  return bytes.size() - pos < kRecordHeaderSize ||
         Word(bytes, pos + 2) <= LongestBodyOf(Word(bytes, pos));
}

// Puts back what a failed completion changed: the bytes of the torn record
// that it overwrote, `tail`, and the old length. Writing within the old
// length needs no room that the file did not have; should it fail all the
// same, the first failure is the one reported.
void PutBack(platform::TLockedFile& file, std::size_t keep, std::string_view tail) {
  try {
    file.WriteAt(keep, tail);
    file.Cut(keep + tail.size());
  } catch (const platform::EWriteError&) {
  }
}

// Counts the cells without decoding them.
struct TCellCounter final : TSheetVisitor {
  bool WantsCells() const override { return false; }
};

std::size_t CellCount(const TSheetSummary& sheet) {
  std::size_t cells = 0;
  for (const std::size_t ofKind : sheet.cellsOfKind) cells += ofKind;
  return cells;
}

}  // namespace

namespace {

// How the sheet's records end, the last one taken for whole.
TCompletionPlan PlanEnding(const TSheetSummary& sheet) {
  switch (sheet.state) {
    case TSheetState::kComplete: return {TEnding::kComplete, sheet.wholeLength, 0, ""};
    case TSheetState::kUnterminated:
      return {TEnding::kUnterminated, sheet.wholeLength, 0, sheet.problem};
    case TSheetState::kForeign: return {TEnding::kForeign, 0, 0, sheet.problem};
    case TSheetState::kDamaged: break;
  }
  // Reading stops on the damaged record, so it starts where the whole
  // records end; without a whole BOF record there is no sheet to keep. The
  // tail is what follows them when that record runs past the end.
  const std::string_view tail = sheet.tail;
  if (sheet.records == 0 || sheet.problemOffset != sheet.wholeLength || tail.empty() ||
      !RunsPastTheEnd(tail, 0)) {
    return {TEnding::kDamaged, 0, 0, sheet.problem};
  }
  if (!FitsItsKind(tail, 0)) {
    return {TEnding::kDamaged, 0, 0,
            sheet.problem + "; its length is more than such a record holds"};
  }
  return {TEnding::kTorn, sheet.wholeLength, tail.size(), sheet.problem};
}

// A FORMULA record whose STRING record never came, whole, is cut with what
// follows it: the EOF record after it would make it damage.
TCompletionPlan CutTextlessFormula(const TSheetSummary& sheet, const TCompletionPlan& plan) {
  const std::size_t formula = *sheet.textlessFormula;
  return {TEnding::kTorn, formula, plan.keep + plan.tornBytes - formula,
          plan.problem + "; the FORMULA record at byte " + std::to_string(formula) +
              " has a text result but no STRING record after it, so completing drops that record"};
}

// The whole records the completion keeps: all but a FORMULA record cut.
std::size_t KeptRecords(const TSheetSummary& sheet, const TCompletionPlan& plan) {
  return plan.ending == TEnding::kTorn && plan.keep < sheet.wholeLength ? sheet.records - 1
                                                                        : sheet.records;
}

}  // namespace

TCompletionPlan PlanCompletion(const TSheetSummary& sheet) {
  TCompletionPlan plan = PlanEnding(sheet);
  if (sheet.textlessFormula &&
      (plan.ending == TEnding::kUnterminated || plan.ending == TEnding::kTorn)) {
    return CutTextlessFormula(sheet, plan);
  }
  return plan;
}

TCompletion CompleteFile(const std::string& path, const std::function<void(TStep)>& afterStep) {
  const auto step = [&](TStep done) {
    if (afterStep) afterStep(done);
  };
  platform::TLockedFile file(path);
  const TReadFileAt readAt = [&file](std::size_t offset, char* out, std::size_t count) {
    return file.ReadAt(offset, out, count);
  };
  TCompletion completion;
  try {
    TCellCounter counter;
    const TSheetSummary sheet = WalkSheet(readAt, file.Size(), counter);
    const TCompletionPlan plan = PlanCompletion(sheet);
    completion = {plan, KeptRecords(sheet, plan), CellCount(sheet)};
  } catch (const std::bad_alloc&) {
    throw NotEnoughMemoryFor(path);
  }
  const TCompletionPlan& plan = completion.plan;
  if (plan.ending != TEnding::kUnterminated && plan.ending != TEnding::kTorn) return completion;
  // The bytes the completion overwrites and cuts, to put back should it fail.
  std::string tail(plan.tornBytes, '\0');
  tail.resize(readAt(plan.keep, tail.data(), tail.size()));
  step(TStep::kChecked);

  std::uint8_t eof[record::kEofSize];
  record::EncodeEof(eof);
  try {
    file.WriteAt(plan.keep, {reinterpret_cast<const char*>(eof), sizeof eof});
    step(TStep::kEofWritten);
    file.Flush();
    step(TStep::kFlushed);
    file.Cut(plan.keep + sizeof eof);
    step(TStep::kCut);
    file.Flush();
  } catch (const platform::EWriteError&) {
    PutBack(file, plan.keep, tail);  // a full disk, a file size limit
    throw;
  }
  step(TStep::kCutFlushed);
  return completion;
}

}  // namespace excels
