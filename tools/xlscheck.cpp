// xlscheck: tells what a worksheet file holds, lists its cells for scripts,
// and completes a file that a killed writer left without its EOF record.
#include <array>
#include <charconv>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Arguments.h"
#include "CellText.h"
#include "xlsx/Conversion.h"
#include "excels/Completion.h"
#include "excels/RecordFormat.h"
#include "excels/XlsReader.h"
#include "platform/CodePage.h"
#include "platform/Errors.h"

namespace {

using excels::TCompletionPlan;
using excels::TEnding;

constexpr const char* kVersion = "xlscheck " XLS_VERSION;

// Exit codes.
constexpr int kComplete = 0;    // complete (or completed)
constexpr int kIncomplete = 1;  // unterminated, torn or damaged; or refused
constexpr int kUsageError = 2;  // bad arguments, a file that cannot be read or written

constexpr const char* kHelp =
    R"(Usage: xlscheck [--cells | --complete | --xlsx OUT [--force]] [--codepage N] FILE
Checks a worksheet file of the BIFF2 record layout (the files of xlsdemo and
of the excels writer library).

  xlscheck FILE             tells what FILE holds: records, cells by kind,
                            formula results, skipped records by id, the
                            code page of its texts and its date system,
                            column widths, number formats, how it ends and
                            the first problem
  xlscheck --cells FILE     lists the cells in file order, one a line, with
                            tab-separated fields: row, column, kind (text,
                            integer, number, blank, boolean, error; "formula
                            number" and so on for a formula's cached
                            result), value, format index, format string,
                            alignment; for a formula then its text,
                            =SUM(A1:A3) and the like, or why it has none
                            ("not carried: ...", "damaged: ..."). Rows
                            and columns count from 1;
                            numbers are the shortest text that reads back
                            exactly; booleans TRUE/FALSE; errors #DIV/0!
                            and the like; texts are UTF-8, with \\ \t \n \r
                            and \xHH for backslash and control characters.
                            A date of a file in the 1904 date system has an
                            eighth field: 1904
  xlscheck --complete FILE  completes a file that a writer left without its
                            EOF record: keeps the whole records, drops the
                            first part of a record cut short at the end, and
                            appends the EOF record, in place: the file keeps
                            its owner, permissions and links. Refuses any
                            other damage and a file the user may not write,
                            and leaves a refused file unchanged
  xlscheck --xlsx OUT FILE  converts FILE to the .xlsx workbook OUT, every
                            cell with its number format and alignment,
                            numbers exact, formulas as formulas beside
                            their cached results, and the column widths; names
                            with counts what it carries only in part or not
                            at all. Writes OUT only when complete and read
                            back; refuses an existing OUT unless --force,
                            which replaces only a regular file other than
                            FILE, giving the new one its access
  --codepage N              reads the texts in the Windows code page N
                            (437, 850, 1251, 10000 for Mac Roman, ...)
                            whatever code page the file names; a file that
                            names none is in Windows-1252
  --                        ends the options: a FILE after it may start with -
  --help                    shows this help
  --version                 shows the version

Exit status:
  0  the file is complete (--complete: it is now, or already was)
  1  the file is unterminated, torn or damaged, or not a worksheet in this
     layout (--complete: it was refused; --xlsx: it was not converted, or
     something of it could not be carried)
  2  wrong arguments, the file cannot be read or written, or standard output
     cannot be written (a closed pipe too: `| head`). --complete, --xlsx:
     the status tells what became of the file; output that cannot be written
     is said on standard error
File names are printed escaped, as texts are.
)";

enum class TCommand { kCheck, kCells, kComplete, kXlsx, kHelp, kVersion };

struct TArguments {
  TCommand command = TCommand::kCheck;
  std::string file;
  std::string xlsx;                  // --xlsx OUT
  bool force = false;                // --force
  std::optional<unsigned> codePage;  // --codepage N
};

// Thrown for wrong arguments, with the message for the user.
struct TUsageError {
  std::string message;
};

void SetCommand(TArguments& arguments, TCommand command, const std::string& option) {
  if (arguments.command != TCommand::kCheck) {
    throw TUsageError{"only one of --cells, --complete, --xlsx, --help, --version can be given (" +
                      option + ")"};
  }
  arguments.command = command;
}

// --codepage N: a code page the system converts.
unsigned CodePageArgument(const std::string& text) {
  unsigned codePage = 0;
  const char* const end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data(), end, codePage);
  if (error != std::errc() || at != end || text.empty())
    throw TUsageError{"--codepage takes a code page number, not '" + text + "'"};
  if (!platform::IsKnownCodePage(codePage))
    throw TUsageError{platform::UnknownCodePage(codePage).what()};
  return codePage;
}

TArguments ParseArguments(const std::vector<std::string>& args) {
  TArguments arguments;
  bool hasFile = false, optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
      if (arg == "--")
        optionsEnded = true;
      else if (arg == "--cells")
        SetCommand(arguments, TCommand::kCells, arg);
      else if (arg == "--complete")
        SetCommand(arguments, TCommand::kComplete, arg);
      else if (arg == "--xlsx" && i + 1 < args.size())
        SetCommand(arguments, TCommand::kXlsx, arg), arguments.xlsx = args[++i];
      else if (arg == "--xlsx")
        throw TUsageError{"--xlsx needs OUT, the workbook to write"};
      else if (arg == "--force")
        arguments.force = true;
      else if (arg == "--codepage" && i + 1 < args.size())
        arguments.codePage = CodePageArgument(args[++i]);
      else if (arg == "--codepage")
        throw TUsageError{"--codepage needs N, a code page number"};
      else if (arg == "--help" || arg == "-h")
        SetCommand(arguments, TCommand::kHelp, arg);
      else if (arg == "--version")
        SetCommand(arguments, TCommand::kVersion, arg);
      else
        throw TUsageError{"unknown option '" + arg + "'"};
    } else if (hasFile) {
      throw TUsageError{"more than one FILE ('" + arg + "')"};
    } else {
      arguments.file = arg;
      hasFile = true;
    }
  }
  const bool needsFile =
      arguments.command != TCommand::kHelp && arguments.command != TCommand::kVersion;
  if (needsFile && !hasFile) throw TUsageError{"missing FILE"};
  if (!needsFile && hasFile) throw TUsageError{"no FILE is taken with --help or --version"};
  if (arguments.force && arguments.command != TCommand::kXlsx)
    throw TUsageError{"--force is taken with --xlsx only"};
  if (arguments.codePage && arguments.command == TCommand::kComplete)
    throw TUsageError{"--codepage is not taken with --complete"};
  return arguments;
}

// Messages name files as they were given: escaped as names are printed.
void PrintError(const std::string& message) {
  std::fprintf(stderr, "xlscheck: %s\n", xlscheck::NameText(message).c_str());
}

// Standard output that takes no more (a full disk, a closed pipe) makes
// the command fail: what it printed is not all there.
[[noreturn]] void FailOutput() { throw platform::CannotWriteOutput(errno); }

void WriteOut(const std::string& text) {
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) FailOutput();
}

// ---- xlscheck FILE ----

// "2 text, 0 integer" for the counts of each kind: text, integer and number
// always, the others when there are some.
std::string KindCounts(const std::array<std::size_t, excels::kCellKinds>& counts, bool all) {
  std::string text;
  for (std::size_t kind = 0; kind < excels::kCellKinds; ++kind) {
    const bool always = all && kind <= static_cast<std::size_t>(excels::TCellKind::kNumber);
    if (counts[kind] == 0 && !always) continue;
    if (!text.empty()) text += ", ";
    text += std::to_string(counts[kind]) + ' ' +
            xlscheck::KindName(static_cast<excels::TCellKind>(kind));
  }
  return text;
}

std::size_t Sum(const std::array<std::size_t, excels::kCellKinds>& counts) {
  std::size_t sum = 0;
  for (const std::size_t count : counts) sum += count;
  return sum;
}

void PrintCells(const excels::TSheetSummary& sheet) {
  std::printf("cells: %zu (%s)\n", Sum(sheet.cellsOfKind),
              KindCounts(sheet.cellsOfKind, true).c_str());
  if (const std::size_t formulas = Sum(sheet.formulasOfKind); formulas > 0) {
    std::printf("  formula results: %zu (%s)\n", formulas,
                KindCounts(sheet.formulasOfKind, false).c_str());
  }
}

void PrintSkipped(const excels::TSheetSummary& sheet) {
  std::size_t skipped = 0;
  for (const auto& [id, count] : sheet.skippedRecords) skipped += count;
  std::printf("skipped records: %zu\n", skipped);
  for (const auto& [id, count] : sheet.skippedRecords) {
    std::printf("  %s%s\n", excels::SkippedRecordsText(id, count).c_str(),
                excels::HoldsNothingToCarry(id) ? ": nothing a workbook holds" : "");
  }
  if (sheet.malformedRecords.empty()) return;
  std::size_t malformed = 0;
  for (const auto& [id, count] : sheet.malformedRecords) malformed += count;
  std::printf("records not used: %zu\n", malformed);
  for (const auto& [id, count] : sheet.malformedRecords)
    std::printf("  %s\n", excels::MalformedRecordsText(id, count).c_str());
}

void PrintColumnWidth(const excels::TColWidth& width) {
  const std::string columns =
      width.firstColumn == width.lastColumn
          ? "column " + std::to_string(width.firstColumn)
          : "columns " + std::to_string(width.firstColumn) + "-" + std::to_string(width.lastColumn);
  std::printf("  %s: %u (%.2f characters)\n", columns.c_str(), unsigned{width.width},
              width.width / 256.0);
}

void PrintFormat(std::size_t index, std::string_view format,
                 const platform::TCodePageDecoder& decoder) {
  std::printf("  %zu: %s\n", index, xlscheck::LineText(format, decoder).c_str());
}

// The code page the texts are read in: the one given, else the file's.
unsigned CodePageOf(const excels::TSheetSummary& sheet, std::optional<unsigned> given) {
  return given.value_or(sheet.TextCodePage());
}

// The decoder of `codePage`, or Windows-1252's when the system has none.
platform::TCodePageDecoder DecoderOf(unsigned codePage) {
  return platform::TCodePageDecoder(platform::IsKnownCodePage(codePage) ? codePage
                                                                        : platform::kAnsiCodePage);
}

// "code page: 850 (its CODEPAGE record)", "date system: 1904".
void PrintSettings(const excels::TSheetSummary& sheet, std::optional<unsigned> given) {
  const unsigned codePage = CodePageOf(sheet, given);
  const char* const source = given            ? "--codepage"
                             : sheet.codePage ? "its CODEPAGE record"
                                              : "Windows-1252: the file names none";
  std::printf("code page: %u (%s)%s\n", codePage, source,
              platform::IsKnownCodePage(codePage)
                  ? ""
                  : ", which this system does not convert: texts shown as Windows-1252");
  std::printf("date system: %s\n", sheet.date1904 ? "1904" : "1900");
}

// Counts the widths and formats of a walk, keeping them while they take
// little memory: a file of millions is listed by walking it again.
class TListsKeeper final : public excels::TSheetVisitor {
 public:
  static constexpr std::size_t kKept = std::size_t{1} << 20;  // bytes

  bool WantsCells() const override { return false; }
  void ColWidth(const excels::TColWidth& width) override {
    ++widthCount;
    if (Keeps(sizeof width)) widths.push_back(width);
  }
  void Format(std::string_view format) override {
    ++formatCount;
    if (Keeps(format.size() + sizeof(std::string))) formats.emplace_back(format);
  }

  std::size_t widthCount = 0, formatCount = 0;
  std::vector<excels::TColWidth> widths;
  std::vector<std::string> formats;
  bool complete = true;  // all are kept

 private:
  bool Keeps(std::size_t size) {
    kept_ += size;
    complete = complete && kept_ <= kKept;
    return complete;
  }
  std::size_t kept_ = 0;
};

// Prints the first `count` widths or formats of a walk, as they come.
class TListPrinter final : public excels::TSheetVisitor {
 public:
  TListPrinter(bool widths, std::size_t count, const platform::TCodePageDecoder& decoder)
      : widths_(widths), left_(count), decoder_(decoder) {}
  bool WantsCells() const override { return false; }
  void ColWidth(const excels::TColWidth& width) override {
    if (widths_ && left_ > 0) {
      --left_;
      PrintColumnWidth(width);
    }
  }
  void Format(std::string_view format) override {
    if (!widths_ && left_ > 0) {
      --left_;
      PrintFormat(index_++, format, decoder_);
    }
  }

 private:
  bool widths_;
  std::size_t left_;
  const platform::TCodePageDecoder& decoder_;
  std::size_t index_ = 0;
};

void PrintLists(const TListsKeeper& lists, const std::string& file,
                const platform::TCodePageDecoder& decoder) {
  std::printf("column widths: %zu\n", lists.widthCount);
  if (lists.complete) {
    for (const excels::TColWidth& width : lists.widths) PrintColumnWidth(width);
  } else {
    TListPrinter printer(true, lists.widthCount, decoder);
    excels::WalkXlsFile(file, printer);
  }
  std::printf("number formats: %zu\n", lists.formatCount);
  if (lists.complete) {
    for (std::size_t i = 0; i < lists.formats.size(); ++i)
      PrintFormat(i, lists.formats[i], decoder);
  } else {
    TListPrinter printer(false, lists.formatCount, decoder);
    excels::WalkXlsFile(file, printer);
  }
}

void PrintEnding(const excels::TSheetSummary& sheet, const TCompletionPlan& plan,
                 const std::string& file) {
  switch (plan.ending) {
    case TEnding::kComplete:
      std::printf("end: EOF record: complete\n");
      if (sheet.fileSize > sheet.wholeLength) {
        std::printf("  %zu bytes after it, which readers ignore\n",
                    sheet.fileSize - sheet.wholeLength);
      }
      return;
    case TEnding::kUnterminated:
      std::printf("end: no EOF record: unterminated (the file ends on a whole record)\n");
      break;
    case TEnding::kTorn:
      std::printf("end: no EOF record: torn (the last %zu bytes are the start of a record)\n",
                  plan.tornBytes);
      break;
    case TEnding::kDamaged: std::printf("end: damaged at byte %zu\n", sheet.problemOffset); break;
    case TEnding::kForeign:
      std::printf(sheet.encrypted ? "end: encrypted: not read\n"
                                  : "end: not a worksheet in this layout\n");
      break;
  }
  std::printf("problem: %s\n", plan.problem.c_str());
  if (plan.ending == TEnding::kUnterminated || plan.ending == TEnding::kTorn) {
    std::printf(
        "mend: xlscheck --complete -- %s keeps the first %zu bytes and appends the EOF record\n",
        xlscheck::ShellQuoted(file).c_str(), plan.keep);
  }
}

// Walks the file without keeping its cells: memory does not grow with it.
int Check(const std::string& file, std::optional<unsigned> codePage) {
  TListsKeeper lists;
  const excels::TSheetSummary sheet = excels::WalkXlsFile(file, lists);
  const TCompletionPlan plan = excels::PlanCompletion(sheet);
  std::printf("file: %s\n", xlscheck::NameText(file).c_str());
  std::printf("bytes: %zu\n", sheet.fileSize);
  std::printf("records: %zu whole, up to byte %zu\n", sheet.records, sheet.wholeLength);
  PrintCells(sheet);
  PrintSkipped(sheet);
  PrintSettings(sheet, codePage);
  PrintLists(lists, file, DecoderOf(CodePageOf(sheet, codePage)));
  PrintEnding(sheet, plan, file);
  return plan.ending == TEnding::kComplete ? kComplete : kIncomplete;
}

// ---- xlscheck --cells FILE ----

// Lists each cell as the walk hands it on, a block of lines at a time.
// Texts are read in the code page given, else in the one the file names
// (Windows-1252 until it names one).
class TCellLister final : public excels::TSheetVisitor {
 public:
  explicit TCellLister(std::optional<unsigned> codePage)
      : given_(codePage), decoder_(codePage.value_or(platform::kAnsiCodePage)) {}

  void Cell(const excels::TCell& cell) override {
    const bool formatted = cell.format < formats_.size();
    out_ += std::to_string(cell.row) + '\t' + std::to_string(cell.column) + '\t' +
            xlscheck::CellKindName(cell) + '\t' + xlscheck::ValueText(cell, decoder_) + '\t' +
            std::to_string(cell.format) + '\t' +
            (formatted ? xlscheck::LineText(formats_[cell.format], decoder_) : "") + '\t' +
            xlscheck::AlignmentName(cell.alignment);
    if (cell.formula) out_ += '\t' + xlscheck::FormulaText(cell, decoder_, look_.names);
    const bool number =
        cell.kind == excels::TCellKind::kNumber || cell.kind == excels::TCellKind::kInteger;
    if (date1904_ && number && formatted && xlscheck::IsDateFormat(formats_[cell.format]))
      out_ += "\t1904";
    out_ += '\n';
    if (out_.size() >= 1 << 16) Flush();
  }
  // Throws EConvertError for a code page the system does not convert.
  void CodePage(unsigned codePage) override {
    if (!given_) decoder_ = platform::TCodePageDecoder(codePage);
  }
  void DateSystem(bool date1904) override { date1904_ = date1904; }
  // The defined names a formula refers to, as the walk reads them.
  excels::TSheetLook* Look() override { return &look_; }
  // Formats past the 64 a cell can refer to are not kept.
  void Format(std::string_view format) override {
    if (formats_.size() < excels::kFormatIndexes) formats_.emplace_back(format);
  }
  void Flush() {
    WriteOut(out_);
    out_.clear();
  }

 private:
  std::string out_;
  std::vector<std::string> formats_;
  std::optional<unsigned> given_;
  platform::TCodePageDecoder decoder_;
  bool date1904_ = false;
  excels::TSheetLook look_;
};

int ListCells(const std::string& file, std::optional<unsigned> codePage) {
  TCellLister lister(codePage);
  excels::TSheetSummary sheet;
  try {
    sheet = excels::WalkXlsFile(file, lister);
  } catch (const platform::EConvertError& e) {
    lister.Flush();
    if (std::fflush(stdout) != 0) FailOutput();
    PrintError(file + ": " + e.what() + " (--codepage N reads its texts in another)");
    return kIncomplete;
  }
  lister.Flush();
  if (sheet.state == excels::TSheetState::kComplete) return kComplete;
  if (std::fflush(stdout) != 0) FailOutput();
  PrintError(file + ": " + sheet.problem);
  return kIncomplete;
}

// ---- xlscheck --complete FILE ----

int Complete(const std::string& file) {
  const excels::TCompletion completion = excels::CompleteFile(file);
  const TCompletionPlan& plan = completion.plan;
  switch (plan.ending) {
    case TEnding::kComplete:
      std::printf("%s is complete; left unchanged\n", xlscheck::NameText(file).c_str());
      return kComplete;
    case TEnding::kDamaged:
    case TEnding::kForeign:
      PrintError(platform::CannotComplete(file, plan.problem).what());
      return kIncomplete;
    case TEnding::kUnterminated:
    case TEnding::kTorn: break;
  }
  std::printf("%s completed: kept %zu bytes (%zu records, %zu cells)%s, appended the EOF record\n",
              xlscheck::NameText(file).c_str(), plan.keep, completion.records, completion.cells,
              plan.ending == TEnding::kTorn
                  ? (", dropped the last " + std::to_string(plan.tornBytes) + " bytes").c_str()
                  : "");
  return kComplete;
}

// ---- xlscheck --xlsx OUT FILE ----

int ConvertToXlsx(const TArguments& arguments) {
  const xlsx::TConversion conversion =
      xlsx::ConvertToXlsx(arguments.file, arguments.xlsx, arguments.force, arguments.codePage);
  if (!conversion.refused.empty()) {
    PrintError(platform::CannotConvert(arguments.file, conversion.refused).what());
    return kIncomplete;
  }
  std::printf("%s: %zu cells of %s\n", xlscheck::NameText(arguments.xlsx).c_str(), conversion.cells,
              xlscheck::NameText(arguments.file).c_str());
  if (conversion.formulasCarried > 0) {
    std::printf("  %zu %s: as %s beside %s cached %s\n", conversion.formulasCarried,
                conversion.formulasCarried == 1 ? "formula" : "formulas",
                conversion.formulasCarried == 1 ? "a formula" : "formulas",
                conversion.formulasCarried == 1 ? "its" : "their",
                conversion.formulasCarried == 1 ? "result" : "results");
  }
  for (const std::string& note : xlsx::ConversionNotes(conversion))
    std::printf("  %s\n", note.c_str());
  return conversion.Lost() ? kIncomplete : kComplete;
}

int Run(const TArguments& arguments) {
  switch (arguments.command) {
    case TCommand::kHelp: std::fputs(kHelp, stdout); return kComplete;
    case TCommand::kVersion: std::puts(kVersion); return kComplete;
    case TCommand::kCells: return ListCells(arguments.file, arguments.codePage);
    case TCommand::kComplete: return Complete(arguments.file);
    case TCommand::kXlsx: return ConvertToXlsx(arguments);
    case TCommand::kCheck: break;
  }
  return Check(arguments.file, arguments.codePage);
}

// A file-size limit (SIGXFSZ) and a reader that stops reading (SIGPIPE,
// `xlscheck --cells FILE | head`) would end the process without a word,
// the first inside a write; ignored, the write fails and is said:
// "Cannot write file FILE: File too large", "Cannot write standard
// output: Broken pipe".
void IgnoreWriteSignals() {
#ifdef SIGXFSZ                          // POSIX systems
  (void)std::signal(SIGXFSZ, SIG_IGN);  // cannot fail for a signal that exists
  (void)std::signal(SIGPIPE, SIG_IGN);
#endif
}

}  // namespace

int main(int argc, char** argv) {
  IgnoreWriteSignals();
  TArguments arguments;
  try {
    arguments = ParseArguments(xlscheck::CommandLineArguments(argc, argv));
    const int status = Run(arguments);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
      // --complete, --xlsx: what became of the file decides the status;
      // the lost report is still said.
      if (arguments.command != TCommand::kComplete && arguments.command != TCommand::kXlsx)
        FailOutput();
      PrintError(platform::CannotWriteOutput(errno).what());
    }
    return status;
  } catch (const TUsageError& e) {
    PrintError(e.message);
    std::fputs("Try 'xlscheck --help' for more information.\n", stderr);
  } catch (const platform::Exception& e) {
    PrintError(e.what());
  } catch (const std::bad_alloc&) {
    PrintError(excels::NotEnoughMemoryFor(arguments.file).what());
  } catch (const std::exception& e) {
    PrintError(e.what());
  }
  return kUsageError;
}
