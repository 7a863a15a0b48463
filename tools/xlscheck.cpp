// xlscheck: tells what a worksheet file holds, lists its cells for scripts,
// and completes a file that a killed writer left without its EOF record.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "CellText.h"
#include "calc/Conversion.h"
#include "excels/Completion.h"
#include "excels/XlsReader.h"
#include "platform/Errors.h"

namespace {

using excels::TCompletionPlan;
using excels::TEnding;

constexpr const char* kVersion = "xlscheck " XLS_VERSION;

// Exit codes.
constexpr int kComplete = 0;    // complete (or completed)
constexpr int kIncomplete = 1;  // unterminated, torn or damaged; or refused
constexpr int kUsageError = 2;  // bad arguments, a file that cannot be read or written

constexpr const char* kHelp = R"(Usage: xlscheck [--cells | --complete | --xlsx OUT [--force]] FILE
Checks a worksheet file of the BIFF2 record layout (the files of xlsdemo and
of the excels writer library).

  xlscheck FILE             tells what FILE holds: records, cells, column
                            widths, number formats, how it ends and the
                            first problem
  xlscheck --cells FILE     lists the cells in file order, one a line, with
                            tab-separated fields: row, column, kind
                            (text/integer/number), value, format index,
                            format string, alignment. Rows and columns count
                            from 1; numbers are the shortest text that reads
                            back exactly; texts are UTF-8, with \\ \t \n \r
                            and \xHH for backslash and control characters
  xlscheck --complete FILE  completes a file that a writer left without its
                            EOF record: keeps the whole records, drops the
                            first part of a record cut short at the end, and
                            appends the EOF record, in place: the file keeps
                            its owner, permissions and links. Refuses any
                            other damage and a file the user may not write,
                            and leaves a refused file unchanged
  xlscheck --xlsx OUT FILE  converts FILE to the .xlsx workbook OUT, every
                            cell with its number format and alignment,
                            numbers exact, and the column widths; names
                            with counts what it carries only in part or not
                            at all. Writes OUT only when complete and read
                            back; refuses an existing OUT unless --force
  --help                    shows this help
  --version                 shows the version

Exit status:
  0  the file is complete (--complete: it is now, or already was)
  1  the file is unterminated, torn or damaged, or not a worksheet in this
     layout (--complete: it was refused; --xlsx: it was not converted, or
     something of it could not be carried)
  2  wrong arguments, or the file cannot be read or written
)";

enum class TCommand { kCheck, kCells, kComplete, kXlsx, kHelp, kVersion };

struct TArguments {
  TCommand command = TCommand::kCheck;
  std::string file;
  std::string xlsx;    // --xlsx OUT
  bool force = false;  // --force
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
  return arguments;
}

void PrintError(const std::string& message) {
  std::fprintf(stderr, "xlscheck: %s\n", message.c_str());
}

// Standard output that takes no more (a full disk, a closed pipe) makes
// the command fail: what it printed is not all there.
[[noreturn]] void FailOutput() {
  throw platform::EWriteError(std::string("Cannot write standard output: ") + std::strerror(errno));
}

void WriteOut(const std::string& text) {
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) FailOutput();
}

// ---- xlscheck FILE ----

void PrintCells(const excels::TSheet& sheet) {
  const auto& counts = sheet.cellsOfKind;
  std::printf("cells: %zu (%zu text, %zu integer, %zu number)\n", sheet.cells.size(),
              counts[static_cast<int>(excels::TCellKind::kText)],
              counts[static_cast<int>(excels::TCellKind::kInteger)],
              counts[static_cast<int>(excels::TCellKind::kNumber)]);
}

void PrintColumnWidths(const excels::TSheet& sheet) {
  std::printf("column widths: %zu\n", sheet.colWidths.size());
  for (const excels::TColWidth& width : sheet.colWidths) {
    const std::string columns = width.firstColumn == width.lastColumn
                                    ? "column " + std::to_string(width.firstColumn)
                                    : "columns " + std::to_string(width.firstColumn) + "-" +
                                          std::to_string(width.lastColumn);
    std::printf("  %s: %u (%.2f characters)\n", columns.c_str(), unsigned{width.width},
                width.width / 256.0);
  }
}

void PrintFormats(const excels::TSheet& sheet) {
  std::printf("number formats: %zu\n", sheet.formats.size());
  for (std::size_t i = 0; i < sheet.formats.size(); ++i) {
    std::printf("  %zu: %s\n", i, xlscheck::LineText(sheet.formats[i]).c_str());
  }
}

void PrintEnding(const excels::TSheet& sheet, const TCompletionPlan& plan,
                 const std::string& file) {
  const std::size_t size = sheet.bytes.size();
  switch (plan.ending) {
    case TEnding::kComplete:
      std::printf("end: EOF record: complete\n");
      if (size > sheet.wholeLength) {
        std::printf("  %zu bytes after it, which readers ignore\n", size - sheet.wholeLength);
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
    case TEnding::kForeign: std::printf("end: not a worksheet in this layout\n"); break;
  }
  std::printf("problem: %s\n", plan.problem.c_str());
  if (plan.ending == TEnding::kUnterminated || plan.ending == TEnding::kTorn) {
    std::printf(
        "mend: xlscheck --complete %s keeps the first %zu bytes and appends the EOF record\n",
        file.c_str(), plan.keep);
  }
}

int Check(const std::string& file) {
  const excels::TSheet sheet = excels::InspectXlsFile(file);
  const TCompletionPlan plan = excels::PlanCompletion(sheet);
  std::printf("file: %s\n", file.c_str());
  std::printf("bytes: %zu\n", sheet.fileSize);
  std::printf("records: %zu whole, up to byte %zu\n", sheet.records, sheet.wholeLength);
  PrintCells(sheet);
  PrintColumnWidths(sheet);
  PrintFormats(sheet);
  PrintEnding(sheet, plan, file);
  return plan.ending == TEnding::kComplete ? kComplete : kIncomplete;
}

// ---- xlscheck --cells FILE ----

int ListCells(const std::string& file) {
  const excels::TSheet sheet = excels::InspectXlsFile(file);
  std::string out;
  for (const excels::TCell& cell : sheet.cells) {
    const auto format = sheet.FormatOf(cell);
    out += std::to_string(cell.row) + '\t' + std::to_string(cell.column) + '\t' +
           xlscheck::KindName(cell.kind) + '\t' + xlscheck::ValueText(cell) + '\t' +
           std::to_string(cell.format) + '\t' + (format ? xlscheck::LineText(*format) : "") + '\t' +
           xlscheck::AlignmentName(cell.alignment) + '\n';
    if (out.size() >= 1 << 16) {
      WriteOut(out);
      out.clear();
    }
  }
  WriteOut(out);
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
      std::printf("%s is complete; left unchanged\n", file.c_str());
      return kComplete;
    case TEnding::kDamaged:
    case TEnding::kForeign:
      PrintError("Cannot complete file " + file + ": " + plan.problem);
      return kIncomplete;
    case TEnding::kUnterminated:
    case TEnding::kTorn: break;
  }
  std::printf("%s completed: kept %zu bytes (%zu records, %zu cells)%s, appended the EOF record\n",
              file.c_str(), plan.keep, completion.records, completion.cells,
              plan.ending == TEnding::kTorn
                  ? (", dropped the last " + std::to_string(plan.tornBytes) + " bytes").c_str()
                  : "");
  return kComplete;
}

// ---- xlscheck --xlsx OUT FILE ----

int ConvertToXlsx(const TArguments& arguments) {
  const calc::TConversion conversion =
      calc::ConvertToXlsx(arguments.file, arguments.xlsx, arguments.force);
  if (!conversion.refused.empty()) {
    PrintError("Cannot convert file " + arguments.file + ": " + conversion.refused);
    return kIncomplete;
  }
  std::printf("%s: %zu cells of %s\n", arguments.xlsx.c_str(), conversion.cells,
              arguments.file.c_str());
  for (const std::string& note : calc::ConversionNotes(conversion))
    std::printf("  %s\n", note.c_str());
  return conversion.Lost() ? kIncomplete : kComplete;
}

int Run(const TArguments& arguments) {
  switch (arguments.command) {
    case TCommand::kHelp: std::fputs(kHelp, stdout); return kComplete;
    case TCommand::kVersion: std::puts(kVersion); return kComplete;
    case TCommand::kCells: return ListCells(arguments.file);
    case TCommand::kComplete: return Complete(arguments.file);
    case TCommand::kXlsx: return ConvertToXlsx(arguments);
    case TCommand::kCheck: break;
  }
  return Check(arguments.file);
}

}  // namespace

int main(int argc, char** argv) {
  TArguments arguments;
  try {
    arguments = ParseArguments(std::vector<std::string>(argv + 1, argv + argc));
    const int status = Run(arguments);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) FailOutput();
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
