// The records of a sheet's look and settings (excels/SheetLook.h): one
// decoder each, which checks the record's length and the indexes it holds
// before it uses any field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "excels/SheetLook.h"

namespace excels {

// What a walk keeps of the look records it has read, to check the records
// that refer back to them.
struct TLookState {
  std::size_t fonts = 0;
  std::size_t xfs = 0;
  std::size_t noteLeft = 0;  // characters of the last note still to come
  // An IXFE record's index, waiting for the cell record after it.
  std::optional<std::uint16_t> ixfe;
};

// Whether records of id `id` are read as part of the look.
bool IsLookRecord(std::uint16_t id);

// Reads the look record `id` whose body is `length` bytes at `body`, into
// `look` when there is one. False when the record is too short for its
// layout or refers to what the file does not hold: it is then not used.
bool ReadLookRecord(std::uint16_t id, const std::uint8_t* body, std::size_t length,
                    TLookState& state, TSheetLook* look);

// The look of three cell attribute bytes at `in`.
TCellStyle CellStyleOf(const std::uint8_t* in);

}  // namespace excels
