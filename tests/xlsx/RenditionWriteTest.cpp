// The .xlsx rendition as written: numbers to the bit, and a workbook that
// differs from the sheet in anything (a full disk, a changed byte) is
// refused by the read-back, never handed on.
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <regex>
#include <string>

#include "WorkbookParts.h"
#include "WrittenXlsx.h"
#include "xlsx/Workbook.h"
#include "excels/Excels.h"
#include "platform/Errors.h"

namespace {

namespace fs = std::filesystem;

using xlsxtest::Parts;
using xlsxtest::TFolder;
using xlsxtest::TParts;

// Writes `parts` as the workbook `path`.
void WriteParts(const std::string& path, const TParts& parts) {
  fs::remove(path);
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_EXCL, nullptr);
  ASSERT_NE(archive, nullptr);
  for (const auto& [name, text] : parts) {
    zip_source_t* source = zip_source_buffer(archive, text.data(), text.size(), 0);
    ASSERT_GE(zip_file_add(archive, name.c_str(), source, 0), 0);
  }
  ASSERT_EQ(zip_close(archive), 0);
}

// The doubles that 16 significant digits do not hold, and the ends of the
// double range.
const double kHardDoubles[] = {
    0.1 + 0.2,
    100.0 / 3,
    123456789.12345678,
    4.35 * 100,
    DBL_MAX,
    -DBL_MAX,
    DBL_MIN,
    DBL_MIN / 3,                                // subnormal
    std::numeric_limits<double>::denorm_min(),  // 5e-324
    -std::numeric_limits<double>::denorm_min(),
    -0.0,
    static_cast<double>((std::int64_t{1} << 53) + 1),  // 2^53 as a double
    9007199254740993.0 * 2,                            // 2^54 + 2
    1e21,
    1.0 / 7,
    std::nextafter(1.0, 2.0),
};

// A sheet of every kind this library writes, with formats, alignments and
// widths, `rows` rows long; the hard doubles from row 1.
std::string WriteSource(const fs::path& folder, int rows) {
  std::string source = (folder / "Source.xls").string();
  excels::TXlsFile xls;
  xls.Open(source);
  int row = 1;
  for (const double value : kHardDoubles) xls.WriteNumber(row++, 1, excels::taRightJustify, value);
  for (; row <= rows; ++row) {
    xls.WriteString(row, 1, excels::taLeftJustify, "row " + std::to_string(row) + " & <more>");
    xls.WriteInteger(row, 2, excels::taCenter, row % 65536);
    xls.WriteNumber(row, 3, excels::taRightJustify, row / 7.0);
  }
  xls.SetColWidth(1, 20);
  xls.SetColWidth(3, 0);
  xls.Close();
  return source;
}

TEST(RenditionWrite, HardDoublesReachTheWorkbookToTheBit) {
  TFolder folder;
  const std::string source = WriteSource(folder.path, 0);
  const std::string path = (folder.path / "out.xlsx").string();
  xlsx::WriteXlsx(xlsx::ReadForShowing(source), source, path, folder.path.string());
  const std::string sheet = Parts(path)["xl/worksheets/sheet1.xml"];
  const std::regex number(R"re(<c r="A(\d+)"[^>]*><v>([^<]*)</v>)re");
  int row = 0;
  for (std::sregex_iterator at(sheet.begin(), sheet.end(), number), end; at != end; ++at) {
    const std::string text = (*at)[2];
    double read = 0;
    std::from_chars(text.data(), text.data() + text.size(), read);
    ASSERT_LT(row, static_cast<int>(std::size(kHardDoubles)));
    EXPECT_EQ(std::stoi((*at)[1]), row + 1);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(read), std::bit_cast<std::uint64_t>(kHardDoubles[row]))
        << text;
    ++row;
  }
  EXPECT_EQ(row, static_cast<int>(std::size(kHardDoubles)));
}

// A file whose texts are in a code page the system does not convert is
// refused when read for showing, before anything is written.
TEST(RenditionWrite, ACodePageTheSystemLacksIsRefusedWhenRead) {
  TFolder folder;
  const std::string source = (folder.path / "Other.xls").string();
  // BOF (BIFF2, worksheet), CODEPAGE 12345, EOF
  std::ofstream(source, std::ios::binary) << std::string(
      "\x09\x00\x04\x00\x00\x00\x10\x00"
      "\x42\x00\x02\x00\x39\x30"
      "\x0A\x00\x00\x00",
      18);
  try {
    xlsx::ReadForShowing(source);
    ADD_FAILURE() << "read";
  } catch (const platform::EFOpenError& e) {
    EXPECT_EQ(e.what(), "Cannot open file " + source + ": Unknown code page 12345");
  }
}

// Workbooks that are whole zip archives of well-formed XML, yet hold
// something else than the sheet: each is refused, naming its part.
TEST(RenditionWrite, ReadBackRefusesAWorkbookThatDiffersFromTheSheet) {
  TFolder folder;
  const std::string source = WriteSource(folder.path, 40);
  const excels::TSheet sheet = xlsx::ReadForShowing(source);
  const xlsx::TXlsxContent content(sheet, source);
  const std::string written = (folder.path / "whole.xlsx").string();
  xlsx::WriteXlsx(sheet, source, written, folder.path.string());
  const TParts whole = Parts(written);
  const std::string sheetPart = "xl/worksheets/sheet1.xml";

  const auto replace = [](const std::string& from, const std::string& to) {
    return [from, to](std::string& text) {
      const std::size_t at = text.find(from);
      ASSERT_NE(at, std::string::npos) << from;
      text.replace(at, from.size(), to);
    };
  };
  const struct {
    const char* change;
    std::string part;
    std::function<void(std::string&)> apply;
  } cases[] = {
      {"a number's last bit", sheetPart, replace("<v>0.30000000000000004<", "<v>0.3<")},
      {"the last rows missing", sheetPart,
       [](std::string& text) {
         const std::size_t from = text.find("<row r=\"38\"");
         text.erase(from, text.find("</sheetData>") - from);
       }},
      {"a text changed", sheetPart, replace("row 20 &amp;", "row 21 &amp;")},
      {"a number as a text", sheetPart,
       replace("<c r=\"C20\" s=\"1\"><v>2.857142857142857</v></c>",
               "<c r=\"C20\" s=\"1\" t=\"inlineStr\"><is><t>2.857142857142857</t></is></c>")},
      {"a cell moved", sheetPart, replace("r=\"B20\"", "r=\"D20\"")},
      {"a cell's style", sheetPart, replace("<c r=\"B20\" s=\"", "<c r=\"B20\" x=\"")},
      {"a width", sheetPart, replace("width=\"", "width=\"1")},
      {"a column hidden", sheetPart,
       replace("customWidth=\"1\"", "customWidth=\"1\" hidden=\"1\"")},
      {"an alignment", "xl/styles.xml", replace("horizontal=\"center\"", "horizontal=\"left\"")},
      {"a number format", "xl/styles.xml", replace("formatCode=\"", "formatCode=\"0")},
      {"the sheet's name", "xl/workbook.xml", replace("name=\"Source\"", "name=\"Sheet1\"")},
      {"the sheet's dimension", sheetPart, replace("<dimension ref=\"A1:C40\"/>", "")},
      {"the date system", "xl/workbook.xml",
       replace("<bookViews>", "<workbookPr date1904=\"1\"/><bookViews>")},
      {"a part not well-formed", "_rels/.rels", replace("</Relationships>", "")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.change);
    TParts parts = whole;
    c.apply(parts.at(c.part));
    const std::string changed = (folder.path / "changed.xlsx").string();
    WriteParts(changed, parts);
    try {
      xlsx::CheckWrittenXlsx(changed, content);
      ADD_FAILURE() << "accepted";
    } catch (const platform::EWriteError& e) {
      EXPECT_EQ(e.what(), "Cannot write file " + changed + ": " + c.part + " is incomplete");
    }
  }
  const std::string rezipped = (folder.path / "rezipped.xlsx").string();
  WriteParts(rezipped, whole);
  EXPECT_NO_THROW(xlsx::CheckWrittenXlsx(rezipped, content));
}

// A file of other programs' formulas: =A1+1 with a number result, and
// =A1&"x" with a text result (its STRING record after it).
std::string WriteFormulaSource(const fs::path& folder) {
  const std::string bof("\x09\x00\x04\x00\x00\x00\x10\x00", 8);
  const std::string number(
      "\x03\x00\x0F\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x40\x40",
      19);  // A1 = 32
  const std::string plusOne = std::string("\x44\x00\xC0\x00\x1E\x01\x00\x03", 8);
  const std::string andX = std::string("\x44\x00\xC0\x00\x17\x01x\x08", 8);
  const auto formula = [](char column, const std::string& result, const std::string& tokens) {
    const std::string body = std::string("\x00\x00", 2) + column + std::string(4, '\0') + result +
                             '\0' + static_cast<char>(tokens.size()) + tokens;
    return std::string("\x06\x00", 2) + static_cast<char>(body.size()) + '\0' + body;
  };
  const std::string content =
      bof + number + formula('\x01', std::string("\x00\x00\x00\x00\x00\x80\x40\x40", 8), plusOne) +
      formula('\x02', std::string("\x00\x00\x00\x00\x00\x00\xFF\xFF", 8), andX) +
      std::string(
          "\x07\x00\x04\x00\x03"
          "32x",
          8) +
      std::string("\x0A\x00\x00\x00", 4);
  std::string source = (folder / "Formulas.xls").string();
  std::ofstream(source, std::ios::binary) << content;
  return source;
}

TEST(RenditionWrite, FormulasAreWrittenAndReadBack) {
  TFolder folder;
  const std::string source = WriteFormulaSource(folder.path);
  const excels::TSheet sheet = xlsx::ReadForShowing(source);
  const xlsx::TXlsxContent content(sheet, source);
  const std::string written = (folder.path / "whole.xlsx").string();
  xlsx::WriteXlsx(sheet, source, written, folder.path.string());
  const TParts whole = Parts(written);
  const std::string& part = whole.at("xl/worksheets/sheet1.xml");
  EXPECT_NE(part.find("<c r=\"B1\"><f>A1+1</f><v>33</v></c>"), std::string::npos) << part;
  EXPECT_NE(part.find("<c r=\"C1\" t=\"str\"><f>A1&amp;&quot;x&quot;</f>"
                      "<v xml:space=\"preserve\">32x</v></c>"),
            std::string::npos)
      << part;
  const struct {
    const char* change;
    std::string from, to;
  } cases[] = {
      {"a formula changed", "<f>A1+1</f>", "<f>A1+2</f>"},
      {"a formula dropped", "<f>A1+1</f>", ""},
      {"a text result's formula dropped", "<f>A1&amp;&quot;x&quot;</f>", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.change);
    TParts parts = whole;
    std::string& text = parts.at("xl/worksheets/sheet1.xml");
    text.replace(text.find(c.from), c.from.size(), c.to);
    const std::string changed = (folder.path / "changed.xlsx").string();
    WriteParts(changed, parts);
    EXPECT_THROW(xlsx::CheckWrittenXlsx(changed, content), platform::EWriteError);
  }
}

// How one write under a limit ended.
enum class TOutcome { kWritten, kRefused, kWrong };

// Writes `sheet` as `path`, its temporary files in `folder`: written with
// every part as `whole`, or refused with the file's message, leaving no
// temporary file behind.
TOutcome WriteUnderLimit(const excels::TSheet& sheet, const std::string& source,
                         const fs::path& folder, const std::string& path, const TParts& whole) {
  TOutcome outcome = TOutcome::kWritten;
  try {
    xlsx::WriteXlsx(sheet, source, path, folder.string());
    if (Parts(path) != whole) outcome = TOutcome::kWrong;
  } catch (const platform::EWriteError& e) {
    const std::string message = e.what();
    outcome = message.starts_with("Cannot write file " + path + ": ") ? TOutcome::kRefused
                                                                      : TOutcome::kWrong;
    if (outcome == TOutcome::kWrong) std::fprintf(stderr, "%s\n", message.c_str());
  }
  for (const fs::directory_entry& entry : fs::directory_iterator(folder))
    if (entry.path().filename().string().starts_with("xlsx-")) outcome = TOutcome::kWrong;
  return outcome;
}

// Runs `attempts` in a child process; its exit status: 0 when every
// attempt was written whole or refused and both happened, 1 for a wrong
// one, 2 when the limits never refused or never let it through, 77 when
// the child could not set up its limit.
int InChild(const std::function<int()>& attempts) {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(attempts());
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int Verdict(int written, int refused, int wrong) {
  std::fprintf(stderr, "written %d, refused %d, wrong %d\n", written, refused, wrong);
  if (wrong > 0) return 1;
  return written > 0 && refused > 0 ? 0 : 2;
}

// A folder of its own that can be limited in size: a tmpfs in a mount
// namespace of the child's own (as root, or in a user namespace).
bool MountTmpfs(const fs::path& at, std::size_t bytes) {
  const uid_t uid = ::getuid();
  const gid_t gid = ::getgid();
  if (::unshare(CLONE_NEWNS) != 0) {
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    std::ofstream("/proc/self/setgroups") << "deny";
    std::ofstream("/proc/self/uid_map") << uid << ' ' << uid << " 1";
    std::ofstream("/proc/self/gid_map") << gid << ' ' << gid << " 1";
  }
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
  const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
  return ::mount("tmpfs", at.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
}

class RenditionFullDiskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    source_ = WriteSource(folder_.path, 2000);
    sheet_ = xlsx::ReadForShowing(source_);
    const std::string reference = (folder_.path / "reference.xlsx").string();
    xlsx::WriteXlsx(sheet_, source_, reference, folder_.path.string());
    whole_ = Parts(reference);
    archiveSize_ = fs::file_size(reference);
  }

  TFolder folder_;
  std::string source_;
  excels::TSheet sheet_;
  TParts whole_;
  std::size_t archiveSize_ = 0;
};

// A full disk at every amount of free space from none to enough for the
// workbook twice over (its temporary file and itself), a page at a time.
TEST_F(RenditionFullDiskTest, EveryAmountOfFreeSpaceWritesEveryCellOrFails) {
  constexpr std::size_t kPage = 4096;
  const std::size_t size = (2 * archiveSize_ / kPage + 4) * kPage;
  const fs::path disk = folder_.path / "disk";
  fs::create_directory(disk);
  const int verdict = InChild([&] {
    if (!MountTmpfs(disk, size)) return 77;
    int written = 0, refused = 0, wrong = 0;
    for (std::size_t free = 0; free <= size; free += kPage) {
      for (const fs::directory_entry& entry : fs::directory_iterator(disk)) fs::remove(entry);
      {
        std::ofstream filler(disk / "filler", std::ios::binary);
        const std::string zeros(size - free, '\0');
        filler.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
      }
      switch (WriteUnderLimit(sheet_, source_, disk, (disk / "out.xlsx").string(), whole_)) {
        case TOutcome::kWritten: ++written; break;
        case TOutcome::kRefused: ++refused; break;
        case TOutcome::kWrong:
          ++wrong;
          std::fprintf(stderr, "free %zu\n", free);
          break;
      }
    }
    return Verdict(written, refused, wrong);
  });
  if (verdict == 77) GTEST_SKIP() << "no tmpfs can be mounted here (the size limit below runs)";
  EXPECT_EQ(verdict, 0) << "1: a workbook written other than whole, 2: the range missed";
}

// The same through a limit on the size of each file written (RLIMIT_FSIZE,
// which fails a write past it as a full disk does), which needs no mount.
TEST_F(RenditionFullDiskTest, EveryFileSizeLimitWritesEveryCellOrFails) {
  const fs::path disk = folder_.path / "limited";
  fs::create_directory(disk);
  const int verdict = InChild([&] {
    (void)::signal(SIGXFSZ, SIG_IGN);  // the write fails instead
    int written = 0, refused = 0, wrong = 0;
    for (std::size_t limit = 0; limit <= archiveSize_ + 2048; limit += 1024) {
      const rlimit fileSize{limit, RLIM_INFINITY};
      ::setrlimit(RLIMIT_FSIZE, &fileSize);
      const std::string path = (disk / "out.xlsx").string();
      fs::remove(path);
      switch (WriteUnderLimit(sheet_, source_, disk, path, whole_)) {
        case TOutcome::kWritten: ++written; break;
        case TOutcome::kRefused: ++refused; break;
        case TOutcome::kWrong:
          ++wrong;
          std::fprintf(stderr, "limit %zu\n", limit);
          break;
      }
    }
    return Verdict(written, refused, wrong);
  });
  EXPECT_EQ(verdict, 0) << "1: a workbook written other than whole, 2: the range missed";
}

}  // namespace
