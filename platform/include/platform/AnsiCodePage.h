/// @file
/// The worksheet file's code page, "ANSI" in its readers' words: always
/// Windows-1252, whatever the system's own code page.
///
/// The file carries no code-page record, so its readers assume Windows-1252;
/// text reaches the writer already converted to it.
#pragma once

#include <string>
#include <string_view>

namespace platform {

/// Converts UTF-8 text to Windows-1252 bytes.
/// Throws EConvertError naming the first character that Windows-1252 cannot
/// represent, or the first byte that is not valid UTF-8.
std::string Utf8ToAnsi(std::string_view utf8);

/// Converts Windows-1252 bytes to UTF-8. Bytes that Windows-1252 leaves
/// undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1 controls of the
/// same value, as Windows itself does.
std::string AnsiToUtf8(std::string_view ansi);

}  // namespace platform
