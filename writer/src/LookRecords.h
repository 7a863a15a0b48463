// The records of a sheet's look and settings (excels/SheetLook.h): one
// decoder each, which checks the record's length and the indexes it holds
// before it uses any field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "excels/RecordFormat.h"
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
  // Where each row's and column's setting sits in the look's lists (its
  // index + 1; 0 for none), so that a later record of a row or column takes
  // the earlier one's place: the lists stay within the sheet's rows and
  // columns, whatever the file repeats.
  std::vector<std::uint32_t> rowSlots, columnSlots;
};

// Whether records of id `id` are read as part of the look.
bool IsLookRecord(std::uint16_t id);

// Reads the look record `id` whose body is `length` bytes at `body`, into
// `look` when there is one. False when the record is too short for its
// layout or refers to what the file does not hold: it is then not used.
bool ReadLookRecord(std::uint16_t id, const std::uint8_t* body, std::size_t length,
                    TLookState& state, TSheetLook* look);

// The look of three cell attribute bytes at `in` (inline: every cell's).
inline TCellStyle CellStyleOf(const std::uint8_t* in) {
  using namespace record;
  TCellStyle style;
  style.locked = (in[0] & kAttrLocked) != 0;
  style.hidden = (in[0] & kAttrHidden) != 0;
  style.format = in[1] & kAttrFormatMask;
  style.font = static_cast<std::uint8_t>(in[1] >> kAttrFontShift);
  style.alignment = in[2] & kAttrAlignMask;
  style.borders = (in[2] >> kAttrBorderShift) & 0x0F;
  style.shaded = (in[2] & kAttrShaded) != 0;
  return style;
}

}  // namespace excels
