#include "excels/Completion.h"

#include <new>

#include "excels/RecordFormat.h"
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

}  // namespace

TCompletionPlan PlanCompletion(const TSheetSummary& sheet) {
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

TCompletion CompleteFile(const std::string& path, const std::function<void(TStep)>& afterStep) {
  const auto step = [&](TStep done) {
    if (afterStep) afterStep(done);
  };
  platform::TLockedFile file(path);
  TCompletion completion;
  try {
    const TSheet sheet = InspectSheet(file.ReadFirst(BytesToInspect(file.Size())), file.Size());
    completion = {PlanCompletion(sheet), sheet.records, sheet.cells.size()};
  } catch (const std::bad_alloc&) {
    throw NotEnoughMemoryFor(path);
  }
  const TCompletionPlan& plan = completion.plan;
  if (plan.ending != TEnding::kUnterminated && plan.ending != TEnding::kTorn) return completion;
  step(TStep::kChecked);

  std::uint8_t eof[record::kEofSize];
  record::EncodeEof(eof);
  file.WriteAt(plan.keep, {reinterpret_cast<const char*>(eof), sizeof eof});
  step(TStep::kEofWritten);
  file.Flush();
  step(TStep::kFlushed);
  file.Cut(plan.keep + sizeof eof);
  step(TStep::kCut);
  file.Flush();
  step(TStep::kCutFlushed);
  return completion;
}

}  // namespace excels
