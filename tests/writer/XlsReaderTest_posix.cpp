// The reader on a POSIX file system: what cannot be read is refused with
// the system's words, and a file its writer still holds is read.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>

#include "../platform/TempDir.h"
#include "excels/Excels.h"
#include "excels/XlsReader.h"
#include "platform/Errors.h"

namespace {

using PosixReaderFileTest = testing_support::TTempDir;

TEST_F(PosixReaderFileTest, RefusesWhatCannotBeRead) {
  const std::string fifo = Path("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const struct {
    std::string path;
    std::string message;
  } cases[] = {
      {Path("missing.xls"),
       "Cannot open file " + Path("missing.xls") + ": No such file or directory"},
      {dir_.string(), "Cannot open file " + dir_.string() + ": Not a regular file"},
      {fifo, "Cannot open file " + fifo + ": Not a regular file"},  // and does not block
  };
  for (const auto& c : cases) {
    try {
      excels::ReadXlsFile(c.path);
      ADD_FAILURE() << c.path;
    } catch (const platform::EFOpenError& e) {
      EXPECT_EQ(e.what(), c.message);
    }
  }
}

// A file still being written reads as far as it is written (on Windows the
// writer shares its open file with no one).
TEST_F(PosixReaderFileTest, ReadsAFileThatAWriterHolds) {
  const std::string path = Path("a.xls");
  excels::TXlsFile xls;
  xls.Open(path);
  xls.WriteInteger(1, 1, 7);
  const excels::TSheet sheet = excels::InspectXlsFile(path);
  EXPECT_EQ(sheet.state, excels::TSheetState::kUnterminated);
  ASSERT_EQ(sheet.cells.size(), 1u);
  EXPECT_EQ(sheet.cells[0].value, 7);
}

}  // namespace
