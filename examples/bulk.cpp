// Thousands of cells in bulk mode: the writer gathers records in a buffer
// of excels::kBulkBufferSize bytes and writes them in few large writes
// (see excels/Excels.h for what that means when the program dies).
//
//   example_bulk [FILE [ROWS]]    writes ROWS rows (default 10000) of four
//                                 cells into FILE (default bulk.xls)
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "excels/Excels.h"
#include "platform/Conversions.h"

int main(int argc, char** argv) {
#ifdef SIGXFSZ  // POSIX: a file-size limit is a write error to report, not the end
  (void)std::signal(SIGXFSZ, SIG_IGN);
#endif
  const char* const fileName = argc > 1 ? argv[1] : "bulk.xls";
  try {
    const std::int32_t rows = argc > 2 ? platform::StrToInt(argv[2]) : 10000;
    const platform::TDateTime firstDay = platform::EncodeDate(2024, 1, 1);
    excels::TXlsFile xls;
    xls.SetBulkMode(true);
    xls.Open(fileName);
    xls.SetColWidth(2, 12);
    for (std::int32_t row = 1; row <= rows; ++row) {
      xls.WriteInteger(row, 1, row);
      xls.WriteString(row, 2, excels::taLeftJustify, "Item " + std::to_string(row));
      xls.WriteNumber(row, 3, row * 0.25L);
      xls.WriteDate(row, 4, firstDay + row - 1);
    }
    xls.Close();  // the buffered records, then the EOF record
  } catch (const std::exception& e) {
    std::fprintf(stderr, "example_bulk: %s\n", e.what());
    return 1;
  }
  return 0;
}
