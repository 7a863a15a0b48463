#include "Completion.h"

#include <cstdint>

namespace xlscheck {

namespace {

// No BIFF2 record body is longer than this.
constexpr std::size_t kLongestBody = 2080;

// The longest body a record of kind `id` can have: the cell and format
// records have fixed layouts or a text of at most 255 bytes.
std::size_t LongestBodyOf(std::uint16_t id) {
  switch (id) {
    case 0x0002: return 7 + 2;        // INTEGER
    case 0x0003: return 7 + 8;        // NUMBER
    case 0x0004: return 7 + 1 + 255;  // LABEL
    case 0x000A: return 0;            // EOF
    case 0x001E: return 1 + 255;      // FORMAT
    case 0x0024: return 4;            // COLWIDTH
    default: return kLongestBody;
  }
}

std::uint16_t Word(const std::string& bytes, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[at]) |
                                    static_cast<std::uint8_t>(bytes[at + 1]) << 8);
}

// Whether the record at `pos` runs past the end of `bytes`.
bool RunsPastTheEnd(const std::string& bytes, std::size_t pos) {
  const std::size_t left = bytes.size() - pos;
  return left < 4 || left < 4 + std::size_t{Word(bytes, pos + 2)};
}

// Whether the record at `pos` claims no more bytes than its kind can hold
// (true when even its header is cut).
bool FitsItsKind(const std::string& bytes, std::size_t pos) {
  return bytes.size() - pos < 4 || Word(bytes, pos + 2) <= LongestBodyOf(Word(bytes, pos));
}

}  // namespace

TCompletionPlan PlanCompletion(const excels::TSheet& sheet) {
  switch (sheet.state) {
    case excels::TSheetState::kComplete:
      return {TEnding::kComplete, sheet.wholeLength, 0, ""};
    case excels::TSheetState::kUnterminated:
      return {TEnding::kUnterminated, sheet.wholeLength, 0, sheet.problem};
    case excels::TSheetState::kDamaged:
      break;
  }
  const std::string& bytes = *sheet.bytes;
  const std::size_t pos = sheet.wholeLength;
  // Reading stops on the damaged record, so it starts where the whole
  // records end; without a whole BOF record there is no sheet to keep.
  if (sheet.records == 0 || sheet.problemOffset != pos || !RunsPastTheEnd(bytes, pos)) {
    return {TEnding::kDamaged, 0, 0, sheet.problem};
  }
  if (!FitsItsKind(bytes, pos)) {
    return {TEnding::kDamaged, 0, 0,
            sheet.problem + "; its length is more than such a record holds"};
  }
  return {TEnding::kTorn, pos, bytes.size() - pos, sheet.problem};
}

std::string CompletedBytes(const std::string& bytes, std::size_t keep) {
  std::string completed = bytes.substr(0, keep);
  completed.append("\x0A\x00\x00\x00", 4);  // EOF: id 0x000A, empty body
  return completed;
}

}  // namespace xlscheck
