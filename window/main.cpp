// XLS file demo: one window that writes typed cells into a worksheet file.
#include <cstdio>
#include <cstring>

#include "ExcelTop.h"
#include "platform/FileStream.h"
#include "platform/qt/Application.h"

namespace {

constexpr const char* kHelp = R"(Usage: xlsdemo [--help | --version]
Opens a window that writes typed cells into a worksheet file (Demo.XLS
beside the program, or in the documents folder when the program's folder
takes no files). Qt's own options, such as -platform, are taken as well.
)";

// Answers --help and --version before the window system is started, so
// that they work without a display. Returns whether it answered.
bool AnsweredOption(int argc, char** argv) {
  if (argc != 2) return false;
  if (std::strcmp(argv[1], "--version") == 0) {
    std::puts("xlsdemo " XLS_VERSION);
    return true;
  }
  if (std::strcmp(argv[1], "--help") == 0) {
    std::fputs(kHelp, stdout);
    return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  // A file-size limit (`ulimit -f`) would end the program inside the write
  // that crosses it, without a word and with part of a record written;
  // instead the error report says "Cannot write file X: File too large".
  platform::IgnoreFileSizeSignal();
  if (AnsweredOption(argc, argv)) return 0;
  platform::TApplication application(argc, argv);
  TTopForm form;
  form.show();
  return application.Run();
}
