// A long mixed run of writer calls for tests that need many records.
#pragma once

#include <cstdint>
#include <string>

#include "excels/Excels.h"

namespace testing_support {

// The i-th call of the run: every kind of record (negative integers as
// NUMBER records too), with lengths that never line up with the bulk
// buffer.
inline void WriteMixedCell(excels::TXlsFile& xls, int i) {
  const int row = i % 65536 + 1, column = i % 256 + 1;
  switch (i % 6) {
    case 0:
      xls.WriteString(row, column, excels::taCenter, std::string(i % 256, 'a' + i % 26));
      break;
    case 1: xls.WriteInteger(row, column, i); break;
    case 2: xls.WriteInteger(row, column, -i); break;
    case 3: xls.WriteNumber(row, column, i * 0.25L); break;
    case 4: xls.WriteDate(row, column, 45306.0 + i); break;
    case 5: xls.SetColWidth(column, static_cast<std::uint8_t>(i)); break;
  }
}

}  // namespace testing_support
