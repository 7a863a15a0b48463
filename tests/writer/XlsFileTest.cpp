// Whole files: what a sequence of writer calls leaves, against reference
// bytes, and the writer's life cycle.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "ExpectedBytes.h"
#include "excels/Excels.h"
#include "platform/Errors.h"

namespace {

using excels::TXlsFile;
using testing_support::Concat;
using testing_support::Eof;
using testing_support::Header;
using testing_support::Hex;
using testing_support::TBytes;
using testing_support::TMemoryDisk;

// The header takes 95 bytes and the EOF record 4, so a file without cells has 99. Other tests use
// that size to show that nothing was appended.
TEST(WholeFile, OpenAndCloseGive99Bytes) {
  TMemoryDisk disk;
  TXlsFile xls(disk.Factory());
  xls.Open("a.xls");
  xls.Close();
  EXPECT_EQ(disk.File("a.xls"), Concat({Header(), Eof()}));
  EXPECT_EQ(disk.File("a.xls").size(), 99u);
}

// Records land in call order, neither sorted nor merged, so the second value for row 1, column 1
// follows the first. Rows and columns are stored from 0. A width of 9 becomes 9 * 255 + 225 =
// 2520, the bytes D8 09, and 5 becomes 1500, DC 05.
TEST(WholeFile, KeepsCallOrderAndDuplicates) {
  TMemoryDisk disk;
  TXlsFile xls(disk.Factory());
  xls.Open("a.xls");
  xls.WriteString(1, 1, excels::taLeftJustify, "edInp");
  xls.SetColWidth(1, 9);
  xls.WriteInteger(1, 1, 7);  // same cell again
  xls.SetColWidth(2, 5);
  xls.WriteDate(2, 3, 45306.0);
  xls.Close();
  EXPECT_EQ(disk.File("a.xls"),
            Concat({Header(), Hex("04 00 0D 00 00 00 00 00 00 00 01 05 65 64 49 6E 70"),
                    Hex("24 00 04 00 00 00 D8 09"), Hex("02 00 09 00 00 00 00 00 00 00 03 07 00"),
                    Hex("24 00 04 00 01 01 DC 05"),
                    Hex("03 00 0F 00 01 00 02 00 00 05 01 00 00 00 00 40 1F E6 40"), Eof()}));
}

TEST(LifeCycle, SecondCloseAppendsNothing) {
  TMemoryDisk disk;
  TXlsFile xls(disk.Factory());
  xls.Open("a.xls");
  xls.Close();
  // No file is open any more, so this call must write nothing; another EOF record would make 103
  // bytes.
  xls.Close();
  EXPECT_EQ(disk.File("a.xls").size(), 99u);
  EXPECT_FALSE(xls.IsOpen());
}

TEST(LifeCycle, CloseWithoutFileDoesNothing) {
  int sinksMade = 0;
  TXlsFile xls([&](const std::string&) -> std::unique_ptr<excels::TRecordSink> {
    ++sinksMade;
    throw std::logic_error("no file was asked for");
  });
  EXPECT_NO_THROW(xls.Close());
  EXPECT_EQ(sinksMade, 0);
  EXPECT_FALSE(xls.IsOpen());
}

TEST(LifeCycle, OpenAgainCompletesTheFirstFileAndStartsTheSecond) {
  TMemoryDisk disk;
  TXlsFile xls(disk.Factory());
  xls.Open("a.xls");
  xls.WriteInteger(1, 1, 1);
  // Opening while a file is open closes that file first: a.xls gets its EOF record here, and the
  // later Close reaches only b.xls.
  xls.Open("b.xls");
  xls.WriteInteger(1, 1, 2);
  xls.Close();
  EXPECT_EQ(disk.File("a.xls"),
            Concat({Header(), Hex("02 00 09 00 00 00 00 00 00 00 03 01 00"), Eof()}));
  EXPECT_EQ(disk.File("b.xls"),
            Concat({Header(), Hex("02 00 09 00 00 00 00 00 00 00 03 02 00"), Eof()}));
}

TEST(LifeCycle, OpenReplacesAnExistingFile) {
  TMemoryDisk disk;
  TXlsFile xls(disk.Factory());
  xls.Open("a.xls");
  xls.WriteInteger(1, 1, 1);
  xls.Close();
  xls.Open("a.xls");
  // Checked while the writer is still open: the old cell and EOF record are gone, and the new
  // header has already reached the disk.
  EXPECT_EQ(disk.File("a.xls"), Header());
}

TEST(LifeCycle, DestroyingAnOpenWriterCompletesTheFile) {
  TMemoryDisk disk;
  {
    // The inner scope ends the writer's life before the check. The disk is declared outside it and
    // so outlives the writer, which still has its EOF record to write.
    TXlsFile xls(disk.Factory());
    xls.Open("a.xls");
    xls.SetColWidth(1, 9);
  }
  EXPECT_EQ(disk.File("a.xls"), Concat({Header(), Hex("24 00 04 00 00 00 D8 09"), Eof()}));
}

TEST(LifeCycle, DestroyingAClosedWriterAppendsNothing) {
  TMemoryDisk disk;
  {
    TXlsFile xls(disk.Factory());
    xls.Open("a.xls");
    xls.Close();
  }
  EXPECT_EQ(disk.File("a.xls").size(), 99u);
}

TEST(LifeCycle, WritingWithoutAFileIsRefused) {
  TXlsFile xls(TMemoryDisk().Factory());
  EXPECT_THROW(
      {
        try {
          xls.WriteString(1, 1, excels::taLeftJustify, "a");
        } catch (const platform::ERangeError& e) {
          // The message is checked here and the exception thrown on, so that EXPECT_THROW still
          // sees its type.
          EXPECT_STREQ(e.what(), "No XLS file is open");
          throw;
        }
      },
      platform::ERangeError);
  EXPECT_THROW(xls.SetColWidth(1, 9), platform::ERangeError);
}

TEST(LifeCycle, FailedOpenLeavesNoFileOpen) {
  TXlsFile xls([](const std::string& name) -> std::unique_ptr<excels::TRecordSink> {
    throw platform::EFCreateError("Cannot create file " + name);
  });
  try {
    xls.Open("/nowhere/a.xls");
    FAIL();
  } catch (const platform::EFCreateError& e) {
    EXPECT_STREQ(e.what(), "Cannot create file /nowhere/a.xls");
  }
  EXPECT_FALSE(xls.IsOpen());
}

TEST(WriteFailure, ReachesTheCallerAndTheCallCanBeRepeated) {
  TMemoryDisk disk;
  TXlsFile xls(disk.Factory());
  xls.Open("f");
  disk.full = true;
  EXPECT_THROW(xls.WriteInteger(1, 1, 5), platform::EWriteError);
  // Close has to write the EOF record, so it fails too. It must not mark the file closed, or the
  // repeated calls below would be refused.
  EXPECT_THROW(xls.Close(), platform::EWriteError);
  EXPECT_TRUE(xls.IsOpen());  // still open: nothing is lost yet
  disk.full = false;
  xls.WriteInteger(1, 1, 5);
  xls.Close();
  // One INTEGER record and one EOF record: neither failed call left bytes behind.
  EXPECT_EQ(disk.File("f"),
            Concat({Header(), Hex("02 00 09 00 00 00 00 00 00 00 03 05 00"), Eof()}));
}

TEST(WriteFailure, FailedHeaderLeavesNoFileOpen) {
  TMemoryDisk disk;
  disk.full = true;
  TXlsFile xls(disk.Factory());
  // The header is written inside Open, so a full disk shows up there and not at the first cell.
  EXPECT_THROW(xls.Open("f"), platform::EWriteError);
  EXPECT_FALSE(xls.IsOpen());
}

}  // namespace
