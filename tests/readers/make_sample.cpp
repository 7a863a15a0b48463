// Writes the sample worksheet that the outside-reader checks read back: every
// kind of record the writer writes, through each of its calls.
#include <cstdio>
#include <exception>
#include <string>

#include "excels/Excels.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_sample FILE\n");
    return 2;
  }
  try {
    excels::TXlsFile xls;
    xls.Open(argv[1]);
    xls.WriteString(1, 1, excels::taLeftJustify, "abc");
    xls.WriteString(1, 2, excels::taRightJustify, "caf\xE9 \x80");  // "café €"
    xls.WriteString(1, 3, excels::taCenter, "");
    xls.WriteInteger(2, 1, 1234);
    xls.WriteInteger(2, 2, 70000);
    xls.WriteInteger(2, 3, -5);
    xls.WriteNumber(3, 1, 1.5L);
    xls.WriteNumber(3, 2, 0.1L);
    xls.WriteNumber(3, 3, 1e300L);
    xls.WriteDate(4, 1, 45306.0);  // 2024-01-15
    xls.SetColWidth(1, 9);
    xls.SetColWidth(2, 20);
    xls.SetColWidth(3, 0);
    xls.WriteString(300, 4, excels::taLeftJustify, "far");
    // The long forms, an alignment outside the three, the longest text.
    xls.WriteInteger(5, 1, excels::taCenter, 65535);
    xls.WriteInteger(5, 2, excels::taLeftJustify, 65536);
    xls.WriteNumber(5, 3, excels::taCenter, -2.5L);
    xls.WriteDate(5, 4, excels::taRightJustify, 45306.75);  // 18:00
    xls.WriteString(6, 1, static_cast<excels::TAlignment>(7), "general");
    xls.WriteString(6, 2, excels::taLeftJustify, std::string(255, 'x'));
    xls.SetColWidth(256, 255);
    xls.Close();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
