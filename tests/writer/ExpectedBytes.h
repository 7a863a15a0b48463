// The bytes tests expect, written out as data (the worked examples of the
// file format), and the in-memory disk the writer writes them to.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "MemoryDisk.h"

namespace testing_support {

// "09 08 06 00" -> bytes
inline TBytes Hex(const std::string& text) {
  TBytes out;
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == ' ') {
      ++i;
      continue;
    }
    out.push_back(static_cast<std::uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
    i += 2;
  }
  return out;
}

// The 95 header bytes every file starts with.
inline TBytes Header() {
  return Hex(
      "09 08 06 00 00 00 10 00 00 00"
      "00 00 08 00 00 00 FF 7F 00 00 7E 00"
      "1E 00 08 00 07 47 65 6E 65 72 61 6C"
      "1E 00 02 00 01 30"
      "1E 00 05 00 04 30 2E 30 30"
      "1E 00 0A 00 09 23 20 23 23 23 20 23 23 30"
      "1E 00 0D 00 0C 23 20 23 23 23 20 23 23 30 2E 30 30"
      "1E 00 0B 00 0A 79 79 79 79 2F 6D 6D 2F 64 64");
}

inline TBytes Eof() { return Hex("0A 00 00 00"); }

inline TBytes Concat(std::initializer_list<TBytes> parts) {
  TBytes out;
  for (const TBytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

}  // namespace testing_support
