// Hands a worksheet file to the spreadsheet program as "&Open Excel" does:
//     handoff_probe FILE
// Exits 0 once the program was started, else prints the error and exits 1.
#include <cstdio>
#include <exception>

#include "handoff/HandOff.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: handoff_probe FILE\n");
    return 2;
  }
  try {
    handoff::OpenInSpreadsheet(argv[1]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
