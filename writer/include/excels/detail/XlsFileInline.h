/// @file
/// TXlsFile's inline definitions: the bulk mode's fast path. Included by
/// excels/Excels.h; not for use on its own.
///
/// Bulk mode's records are 8 to 267 bytes, mostly under 20: beside them a
/// call, its checks and the buffer's bookkeeping would cost as much as
/// writing the bytes. So each Write* tests, in the caller's code, the one
/// condition of the common case (valid cell, bulk mode with a file open and
/// room in the buffer) and encodes the record straight into the buffer;
/// anything else takes the checked path, out of line. Both paths encode with
/// the same functions (excels/RecordFormat.h), so they produce the same bytes.
#pragma once

#include <cmath>

#include "excels/Excels.h"
#include "excels/RecordFormat.h"

namespace excels {

namespace detail {

/// 1 left, 3 right, 2 centre, 0 general for any other byte.
constexpr std::uint8_t AlignmentCode(TAlignment alignment) {
  static_assert(record::kAlignLeft == 1 && record::kAlignRight == 3 && record::kAlignCentre == 2);
  return alignment < 3 ? static_cast<std::uint8_t>(0x020301u >> (8 * alignment))
                       : record::kAlignGeneral;
}

/// Both 1-based and in range, in one test: row-1 below 2^16, column-1
/// below 2^8 (wrapping makes a value below 1 huge).
constexpr bool ValidCell(std::int32_t row, std::int32_t column) {
  static_assert(kMaxRow == 1 << 16 && kMaxColumn == 1 << 8);
  const std::uint32_t rowIndex = static_cast<std::uint32_t>(row) - 1u;
  const std::uint32_t columnIndex = static_cast<std::uint32_t>(column) - 1u;
  return ((rowIndex >> 16) | (columnIndex >> 8)) == 0;
}

}  // namespace detail

inline bool TXlsFile::FitsBulk(std::int32_t row, std::int32_t column, std::size_t size) const {
  return detail::ValidCell(row, column) && size <= FRoom;
}

inline std::uint8_t* TXlsFile::TakeBulk(std::size_t size) {
  std::uint8_t* const out = FTail;
  FTail = out + size;
  FRoom -= size;
  return out;
}

inline void TXlsFile::WriteString(std::int32_t row, std::int32_t column, TAlignment alignment,
                                  std::string_view text) {
  const std::size_t size = record::kLabelSize + text.size();
  if (text.size() <= kMaxTextLength && FitsBulk(row, column, size)) [[likely]] {
    record::EncodeLabel(TakeBulk(size), row, column, detail::AlignmentCode(alignment), text);
  } else {
    WriteStringChecked(row, column, alignment, text);
  }
}

inline void TXlsFile::WriteInteger(std::int32_t row, std::int32_t column, TAlignment alignment,
                                   std::int32_t value) {
  if (static_cast<std::uint32_t>(value) <= 0xFFFF && FitsBulk(row, column, record::kIntegerSize))
      [[likely]] {
    record::EncodeInteger(TakeBulk(record::kIntegerSize), row, column,
                          detail::AlignmentCode(alignment), static_cast<std::uint16_t>(value));
  } else {
    WriteIntegerChecked(row, column, alignment, value);
  }
}

inline void TXlsFile::WriteInteger(std::int32_t row, std::int32_t column, std::int32_t value) {
  WriteInteger(row, column, taRightJustify, value);
}

inline void TXlsFile::WriteNumber(std::int32_t row, std::int32_t column, TAlignment alignment,
                                  long double value) {
  if (FitsBulk(row, column, record::kNumberSize)) [[likely]] {
    const double narrowed = static_cast<double>(value);
    if (std::isfinite(narrowed)) [[likely]] {
      record::EncodeNumber(TakeBulk(record::kNumberSize), row, column, record::kNumberFormat,
                           detail::AlignmentCode(alignment), narrowed);
      return;
    }
  }
  WriteNumberChecked(row, column, alignment, value);
}

inline void TXlsFile::WriteNumber(std::int32_t row, std::int32_t column, long double value) {
  WriteNumber(row, column, taRightJustify, value);
}

inline void TXlsFile::WriteDate(std::int32_t row, std::int32_t column, TAlignment alignment,
                                TDateTime date) {
  if (FitsBulk(row, column, record::kNumberSize)) [[likely]] {
    record::EncodeNumber(TakeBulk(record::kNumberSize), row, column, record::kDateFormat,
                         detail::AlignmentCode(alignment), date);
  } else {
    WriteDateChecked(row, column, alignment, date);
  }
}

inline void TXlsFile::WriteDate(std::int32_t row, std::int32_t column, TDateTime date) {
  WriteDate(row, column, taLeftJustify, date);
}

inline void TXlsFile::SetColWidth(std::int32_t column, std::uint8_t width) {
  if (FitsBulk(1, column, record::kColWidthSize)) [[likely]] {
    record::EncodeColWidth(TakeBulk(record::kColWidthSize), column, width);
  } else {
    SetColWidthChecked(column, width);
  }
}

}  // namespace excels
