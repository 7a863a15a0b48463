/// @file
/// Letter case of the names the system compares without regard to case
/// (automation ProgIDs, number formats, desktop names): only A to Z change,
/// whatever the user's locale, so other bytes (UTF-8 among them) stay as
/// they are.
#pragma once

#include <string>
#include <string_view>

namespace platform {

/// `text` with A to Z made a to z.
inline std::string AsciiLower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

}  // namespace platform
