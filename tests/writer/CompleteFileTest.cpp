// Completion in place, on the system it is built for (Linux, or
// Windows under wine): the same file, completed; every state that a machine
// stopping on the way leaves is the old file or a complete one; and the
// refusals leave the file as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "FileId.h"
#include "FileRights.h"
#include "excels/Completion.h"
#include "excels/Excels.h"
#include "excels/RecordFormat.h"
#include "platform/Errors.h"
#include "platform/FileStream.h"

namespace {

namespace fs = std::filesystem;
using excels::TStep;
using testing_support::FileId;

std::string EofRecord() {
  std::uint8_t eof[excels::record::kEofSize];
  excels::record::EncodeEof(eof);
  return {reinterpret_cast<const char*>(eof), sizeof eof};
}

std::string RecordOf(std::uint16_t id, const std::string& body) {
  const char header[] = {static_cast<char>(id & 0xFF), static_cast<char>(id >> 8),
                         static_cast<char>(body.size() & 0xFF),
                         static_cast<char>(body.size() >> 8)};
  return std::string(header, sizeof header) + body;
}

// A FORMULA record at row 4, column 1 whose text result is in the STRING
// record that must follow it: cell header, result, flags, no tokens.
std::string TextFormula() {
  using namespace std::string_literals;
  return RecordOf(excels::record::kFormula, "\x03\x00\x00\x00\x00\x00\x00"s +
                                                "\x00\x00\x00\x00\x00\x00\xFF\xFF"s + "\x00\x00"s);
}

std::string TextResult() {
  return RecordOf(excels::record::kString,
                  "\x03"
                  "abc");
}

// Thrown by the step hook to stop the completion there.
struct TStop {};

class CompleteFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() /
              ("complete-file-test-" + std::to_string(std::random_device{}()));
    fs::create_directory(folder_);
    path_ = (folder_ / "Demo.XLS").string();
    // A sheet whose last record is a NUMBER record, ended by the EOF record.
    excels::TXlsFile xls;
    xls.Open(path_);
    xls.WriteString(1, 1, excels::taLeftJustify, "Demo");
    xls.WriteInteger(2, 1, 7);
    xls.WriteNumber(3, 1, 0.25L);
    xls.Close();
    const std::string complete = Read(path_);
    whole_ = complete.substr(0, complete.size() - EofRecord().size());
  }
  void TearDown() override { fs::remove_all(folder_); }

  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  void Write(const std::string& bytes) const {
    std::ofstream(path_, std::ios::binary | std::ios::trunc) << bytes;
  }
  std::vector<std::string> FolderNames() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_)) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

  // What killed writers leave: (name, file, the file completed, the plan's
  // problem).
  struct TCase {
    const char* name;
    std::string before, completed, problem;
  };
  std::vector<TCase> Cases() const {
    const std::size_t lastRecord =
        whole_.size() - excels::record::kRecordHeaderSize - excels::record::kNumberBodySize;
    const std::string upToLast = whole_.substr(0, lastRecord);
    const std::string formula = TextFormula(), result = TextResult();
    const std::string endsAt = "the file ends at byte ";
    const std::string runsPast = " runs past the end of the file (";
    const std::string dropped = "; the FORMULA record at byte " + std::to_string(whole_.size()) +
                                " has a text result but no STRING record after it, so completing "
                                "drops that record";
    return {
        {"unterminated", whole_, whole_ + EofRecord(),
         endsAt + std::to_string(whole_.size()) + " without an EOF record"},
        {"torn in the last record's header", whole_.substr(0, lastRecord + 3),
         upToLast + EofRecord(),
         "the record at byte " + std::to_string(lastRecord) + runsPast + "3 bytes left)"},
        // More bytes than the EOF record's are left after it until the cut.
        {"torn in the last record's body", whole_.substr(0, lastRecord + 11),
         upToLast + EofRecord(),
         "the record at byte " + std::to_string(lastRecord) + runsPast + "11 bytes left)"},
        {"unterminated after a formula's text result", whole_ + formula + result,
         whole_ + formula + result + EofRecord(),
         endsAt + std::to_string((whole_ + formula + result).size()) + " without an EOF record"},
        // The EOF record right after the formula would be damage.
        {"unterminated before a formula's text result", whole_ + formula, whole_ + EofRecord(),
         endsAt + std::to_string((whole_ + formula).size()) + " without an EOF record" + dropped},
        {"torn in a formula's text result", whole_ + formula + result.substr(0, 5),
         whole_ + EofRecord(),
         "the record at byte " + std::to_string((whole_ + formula).size()) + runsPast +
             "5 bytes left)" + dropped},
    };
  }

  fs::path folder_;
  std::string path_;
  std::string whole_;  // the sheet's whole records, without the EOF record
};

TEST_F(CompleteFileTest, CompletesTheSameFile) {
  const std::string link = (folder_ / "link.xls").string();
  for (const TCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    Write(c.before);
    fs::create_hard_link(path_, link);
    const std::string id = FileId(path_);
    ASSERT_NE(id, "unknown");
    const excels::TCompletion completion = excels::CompleteFile(path_);
    EXPECT_EQ(completion.plan.problem, c.problem);
    EXPECT_EQ(completion.plan.keep + EofRecord().size(), c.completed.size());
    EXPECT_EQ(completion.records + 1, excels::InspectSheet(c.completed).records);
    EXPECT_EQ(Read(path_), c.completed);
    EXPECT_EQ(Read(link), c.completed);
    EXPECT_EQ(FileId(path_), id);
    EXPECT_EQ(FileId(link), id);
    fs::remove(link);
    EXPECT_EQ(FolderNames(), std::vector<std::string>{"Demo.XLS"});
  }
}

// After each step the file is the old one or a complete one that readers
// read as the completed file: its cells are those of the whole records.
TEST_F(CompleteFileTest, AMachineStoppingAfterAnyStepLeavesTheOldFileOrAComplete) {
  const TStep steps[] = {TStep::kChecked, TStep::kEofWritten, TStep::kFlushed, TStep::kCut,
                         TStep::kCutFlushed};
  for (const TCase& c : Cases()) {
    const excels::TSheet completed = excels::InspectSheet(c.completed);
    ASSERT_EQ(completed.state, excels::TSheetState::kComplete);
    for (const TStep stop : steps) {
      SCOPED_TRACE(std::string(c.name) + ", stopped after step " +
                   std::to_string(static_cast<int>(stop)));
      Write(c.before);
      std::vector<TStep> done;
      EXPECT_THROW(excels::CompleteFile(path_,
                                        [&](TStep step) {
                                          done.push_back(step);
                                          if (step == stop) throw TStop{};
                                        }),
                   TStop);
      ASSERT_EQ(done.back(), stop);
      ASSERT_EQ(done.size(), static_cast<std::size_t>(stop) + 1) << "a step left out";
      const std::string left = Read(path_);
      if (stop == TStep::kChecked) {
        EXPECT_EQ(left, c.before);
        continue;
      }
      // The completed file, perhaps followed by the rest of a torn record.
      EXPECT_EQ(left.substr(0, c.completed.size()), c.completed);
      if (stop == TStep::kCut || stop == TStep::kCutFlushed) {
        EXPECT_EQ(left, c.completed);
      }
      const excels::TSheet sheet = excels::InspectSheet(left);
      EXPECT_EQ(sheet.state, excels::TSheetState::kComplete);
      EXPECT_EQ(sheet.cells.size(), completed.cells.size());
      EXPECT_EQ(sheet.wholeLength, c.completed.size());
    }
  }
}

TEST_F(CompleteFileTest, LeavesACompleteFileAsItIs) {
  const std::string withTail = whole_ + EofRecord() + "tail";
  Write(withTail);
  bool wrote = false;
  const excels::TCompletion completion = excels::CompleteFile(path_, [&](TStep) { wrote = true; });
  EXPECT_EQ(completion.plan.ending, excels::TEnding::kComplete);
  EXPECT_FALSE(wrote);
  EXPECT_EQ(Read(path_), withTail);
}

// Each refusal throws its message and leaves the file as it was.
TEST_F(CompleteFileTest, RefusesWhatItMayNotComplete) {
  const std::string missing = (folder_ / "missing.xls").string();
  const std::string folder = (folder_ / "sub").string();
  fs::create_directory(folder);
  const std::string readOnly = (folder_ / "read-only.xls").string();
  std::ofstream(readOnly, std::ios::binary) << whole_;
  fs::permissions(readOnly, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);

  struct TRefusal {
    std::string path;
    bool openError;       // EFOpenError, else EWriteError
    std::string message;  // its start
  };
  std::vector<TRefusal> refusals = {
      {missing, true, "Cannot open file " + missing + ": "},
      {folder, true, "Cannot open file " + folder + ": Not a regular file"},
  };
  // Root writes any file: the refusals are tried without root's rights,
  // in a folder anyone may enter. Wine run as root writes it all the same.
  fs::permissions(folder_, fs::perms::group_exec | fs::perms::others_exec, fs::perm_options::add);
  std::optional<testing_support::TWithoutRootsFileRights> user(std::in_place);
  const bool mayNotWrite = !std::ofstream(readOnly, std::ios::binary | std::ios::app);
  if (user->RefusesReadOnlyFiles()) {
    EXPECT_TRUE(mayNotWrite) << "the read-only file can be written: its case would not run";
  }
  if (mayNotWrite) refusals.push_back({readOnly, false, "Cannot write file " + readOnly + ": "});

  for (const TRefusal& r : refusals) {
    SCOPED_TRACE(r.path);
    const bool isFile = fs::is_regular_file(r.path);
    const std::string before = isFile ? Read(r.path) : "";
    try {
      excels::CompleteFile(r.path, [](TStep) { FAIL() << "went on to complete it"; });
      ADD_FAILURE() << "not refused";
    } catch (const platform::EFOpenError& e) {
      EXPECT_TRUE(r.openError) << e.what();
      EXPECT_EQ(std::string(e.what()).substr(0, r.message.size()), r.message);
    } catch (const platform::EWriteError& e) {
      EXPECT_FALSE(r.openError) << e.what();
      EXPECT_EQ(std::string(e.what()).substr(0, r.message.size()), r.message);
    }
    if (isFile) {
      EXPECT_EQ(Read(r.path), before);
    }
  }
  user.reset();
  EXPECT_TRUE(fs::is_directory(folder));
  fs::permissions(readOnly, fs::perms::owner_all);
}

TEST_F(CompleteFileTest, RefusesAFileTheWriterHoldsOpen) {
  const std::uint8_t record[] = {0x09, 0x08, 0x00, 0x00};
  {
    auto writer = platform::TFileStream::Create(path_);
    writer->Write(record);
    try {
      excels::CompleteFile(path_, [](TStep) { FAIL() << "went on to complete it"; });
      FAIL() << "completed a file held open for writing";
    } catch (const platform::EWriteError& e) {
      EXPECT_EQ(std::string(e.what()),
                "Cannot write file " + path_ + ": another program has it open for writing");
    }
  }
  // Read once the writer let go: Windows shares no file open for writing.
  EXPECT_EQ(Read(path_), std::string(reinterpret_cast<const char*>(record), sizeof record));
  EXPECT_EQ(FolderNames(), std::vector<std::string>{"Demo.XLS"});
}

}  // namespace
