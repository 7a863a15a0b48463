// Walks a worksheet file record by record.
#pragma once

#include <cstdint>
#include <vector>

namespace testing_support {

struct RecordInfo {
  std::uint16_t id;
  std::uint16_t length;
};

// The records of `file` in order; `whole` is false when the last one is cut
// short (the file ends inside a record).
struct Walk {
  std::vector<RecordInfo> records;
  bool whole = true;
};

inline Walk WalkRecords(const std::vector<std::uint8_t>& file) {
  Walk walk;
  std::size_t pos = 0;
  while (pos < file.size()) {
    if (file.size() - pos < 4) { walk.whole = false; break; }
    RecordInfo r{static_cast<std::uint16_t>(file[pos] | file[pos + 1] << 8),
                 static_cast<std::uint16_t>(file[pos + 2] | file[pos + 3] << 8)};
    if (file.size() - pos - 4 < r.length) { walk.whole = false; break; }
    walk.records.push_back(r);
    pos += 4 + r.length;
  }
  return walk;
}

}  // namespace testing_support
