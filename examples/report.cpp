// A small report: each kind of cell the writer writes, and column widths.
//
//   example_report [FILE]    writes FILE (default report.xls)
#include <csignal>
#include <cstdio>
#include <exception>

#include "excels/Excels.h"
#include "platform/AnsiCodePage.h"
#include "platform/Conversions.h"

int main(int argc, char** argv) {
#ifdef SIGXFSZ  // POSIX: a file-size limit is a write error to report, not the end
  (void)std::signal(SIGXFSZ, SIG_IGN);
#endif
  const char* const fileName = argc > 1 ? argv[1] : "report.xls";
  try {
    // [report]
    excels::TXlsFile xls;
    xls.Open(fileName);      // "Cannot create file ..." when it cannot
    xls.SetColWidth(1, 16);  // in characters
    // Texts are bytes of the file's code page, Windows-1252.
    xls.WriteString(1, 1, excels::taLeftJustify, "Item");
    xls.WriteString(1, 2, excels::taRightJustify, "Amount");
    xls.WriteString(2, 1, excels::taLeftJustify, platform::Utf8ToAnsi("Café crème €"));
    xls.WriteString(3, 1, excels::taLeftJustify, "Visitors");
    xls.WriteString(4, 1, excels::taLeftJustify, "Date");
    xls.WriteString(6, 1, excels::taCenter, "End of report");
    xls.WriteNumber(2, 2, 1234.5L);                          // "# ### ##0.00", right-justified
    xls.WriteInteger(3, 2, 42);                              // INTEGER record: 0..65535
    xls.WriteDate(4, 2, platform::EncodeDate(2024, 1, 15));  // "yyyy/mm/dd", left-justified
    xls.Close();                                             // the EOF record: the file is complete
    // [report]
  } catch (const std::exception& e) {  // platform::Exception: a message for the user
    std::fprintf(stderr, "example_report: %s\n", e.what());
    return 1;
  }
  return 0;
}
