// Writes cells until it is killed: says "open" on stdout once the file is
// open, writes CELLS cells (row i/3+1, column i%3+1: a text, an integer, a
// number), says "done" and waits with the file still open. Never closes
// the file.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "excels/Excels.h"

int main(int argc, char** argv) {
  if (argc != 4 ||
      (std::strcmp(argv[1], "bulk") != 0 && std::strcmp(argv[1], "write-through") != 0)) {
    std::fprintf(stderr, "usage: write_until_killed bulk|write-through FILE CELLS\n");
    return 2;
  }
  try {
    excels::TXlsFile xls;
    xls.SetBulkMode(std::strcmp(argv[1], "bulk") == 0);
    xls.Open(argv[2]);
    std::puts("open");
    (void)std::fflush(stdout);  // a failure shows: the parent never reads the line
    const int cells = std::stoi(argv[3]);
    for (int i = 0; i < cells; ++i) {
      const int row = i / 3 + 1;
      switch (i % 3) {
        case 0:
          xls.WriteString(row, 1, excels::taLeftJustify, "caf\xE9 " + std::to_string(i));
          break;
        case 1: xls.WriteInteger(row, 2, i % 65536); break;
        case 2: xls.WriteNumber(row, 3, i * 0.25L); break;
      }
    }
    std::puts("done");
    (void)std::fflush(stdout);  // a failure shows: the parent never reads the line
    for (;;) ::pause();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}
