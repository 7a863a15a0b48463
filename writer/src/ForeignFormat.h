// What a file is when its first bytes show that it is not a worksheet of
// this record layout.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace excels {

// The first bytes that tell a foreign format from this one: all that is
// read of a file too large to be read whole.
inline constexpr std::size_t kFormatHead = 512;

// Reads up to `count` bytes of the file at `offset` (fewer at its end).
using TReadAt = std::function<std::string(std::size_t offset, std::size_t count)>;

// The problem that names what the file is ("the file is a zip archive, the
// format of Excel 2007 and later workbooks, which this reader does not
// read"), or empty when its first bytes `head` (at least kFormatHead of
// them, or the whole file) may be a worksheet of this layout. `readAt`
// gives a compound document's directory, which names its workbook stream.
std::string ForeignFormat(std::string_view head, const TReadAt& readAt);

}  // namespace excels
