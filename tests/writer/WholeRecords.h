// Whether a file holds whole records only, as the reader sees it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "excels/XlsReader.h"

namespace testing_support {

// True for an empty file (no record yet), and for a file whose records are
// all whole, ending on its EOF record or not.
inline bool WholeRecords(const std::vector<std::uint8_t>& file) {
  if (file.empty()) return true;
  const excels::TSheetState state =
      excels::InspectSheet(std::string(file.begin(), file.end())).state;
  return state == excels::TSheetState::kComplete || state == excels::TSheetState::kUnterminated;
}

}  // namespace testing_support
