// Writes CELLS cells (row i/3+1, column i%3+1: a text, an integer, a
// number) to FILE and closes it, through the platform's file as the writer
// writes it, except that before its STOP-th write (0: the header) it says
// "stopped" on stdout and waits to be killed. Says "done" and waits if it
// never got there.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <span>
#include <string>

#include "excels/Excels.h"
#include "platform/FileStream.h"

namespace {

[[noreturn]] void SayAndWait(const char* line) {
  std::puts(line);
  (void)std::fflush(stdout);  // a failure shows: the parent never reads the line
  for (;;) ::pause();
}

class TStoppingSink : public excels::TRecordSink {
 public:
  TStoppingSink(const std::string& path, long stopAt)
      : stream_(platform::TFileStream::Create(path)), stopAt_(stopAt) {}
  void Append(std::span<const std::uint8_t> bytes) override {
    if (writes_++ == stopAt_) SayAndWait("stopped");
    stream_->Write(bytes);
  }

 private:
  std::unique_ptr<platform::TFileStream> stream_;
  long stopAt_;
  long writes_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5 ||
      (std::strcmp(argv[1], "bulk") != 0 && std::strcmp(argv[1], "write-through") != 0)) {
    std::fprintf(stderr, "usage: write_until_killed bulk|write-through FILE CELLS STOP\n");
    return 2;
  }
  try {
    const long stopAt = std::stol(argv[4]);
    excels::TXlsFile xls([stopAt](const std::string& path) {
      return std::make_unique<TStoppingSink>(path, stopAt);
    });
    xls.SetBulkMode(std::strcmp(argv[1], "bulk") == 0);
    xls.Open(argv[2]);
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
    xls.Close();
    SayAndWait("done");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}
