// Writes a small worksheet through the writer's public header only.
#include <cstdio>
#include <exception>

#include "excels/Excels.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  try {
    excels::TXlsFile xls;
    xls.Open(argv[1]);
    xls.WriteString(1, 1, excels::taLeftJustify, "Total");
    xls.WriteNumber(1, 2, 1234.5L);
    xls.Close();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
