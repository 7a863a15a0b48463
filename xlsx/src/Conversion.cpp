/*
 * Turns a worksheet file into an .xlsx workbook and reports what could not be carried over. The
 * target is checked first, then the source is read and may be refused before anything is created.
 * One content object, built from the sheet read, serves both the counting and the writing, so the
 * counts describe the workbook written. The workbook takes shape under a temporary name beside the
 * target and gets the final name as the last step. The counts are returned to the caller, which
 * can have them put into words, one line for each kind of loss.
 */
#include "xlsx/Conversion.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/Paths.h"
#include "XlsxSheet.h"
#include "XlsxWriter.h"
#include "xlsx/Workbook.h"
#include "excels/RecordFormat.h"
#include "excels/XlsReader.h"
#include "platform/CodePage.h"
#include "platform/Errors.h"
#include "platform/FileSystem.h"

namespace xlsx {
namespace {

using excels::TCell;
using excels::TCellKind;

// What of the sheet's settings the workbook cannot hold.
void CountSettings(const excels::TSheetLook& look, TConversion& counted) {
  // An entry is made only when something is lost: even one with count 0 would make the map
  // non-empty and so Lost() true.
  const auto note = [&](bool lost, const char* one, const char* many) {
    if (lost) ++counted.settingsNotCarried[{one, many}];
  };
  const excels::TPageSetup& page = look.page;
  // A margin the file does not set is no loss. Unsound ones share one key, so two of them give one
  // entry with count 2.
  for (const std::optional<double> margin :
       {page.leftMargin, page.rightMargin, page.topMargin, page.bottomMargin})
    note(margin && !SoundMargin(margin), "page margin that is no length from 0 to 49 inches",
         "page margins that are no length from 0 to 49 inches");
  note(look.view.gridColour && !LegacyColourId(*look.view.gridColour),
       "grid colour beyond the 16 colours .xlsx names",
       "grid colours beyond the 16 colours .xlsx names");
}

// Gathers the counts from both sides: what the reader skipped or could not use comes from `sheet`,
// what the workbook leaves out or changes mostly from `content`.
TConversion Count(const excels::TSheet& sheet, const TXlsxContent& content) {
  TConversion counted;
  // Without this filter, records that hold nothing for a workbook would make Lost() true for a
  // file carried whole.
  for (const auto& [id, count] : sheet.skippedRecords)
    if (!excels::HoldsNothingToCarry(id)) counted.skippedRecords[id] = count;
  counted.malformedRecords = sheet.malformedRecords;
  counted.formatsWithoutControls = content.styles.formatsWithoutControls();
  counted.fontsOutOfRange = content.styles.fontsOutOfRange();
  counted.fonts = sheet.look.fonts.size();
  counted.unknownColours = content.styles.unknownColours();
  CountSettings(sheet.look, counted);
  counted.namesNotCarried = content.names.notCarried;
  if (content.notesReplaced > 0)
    counted.settingsNotCarried[{"cell note replaced by a later one of its cell",
                                "cell notes replaced by later ones of their cells"}] =
        content.notesReplaced;
  // Counted over the source's own cells. Columns are 1-based, so 16384 still fits and 16385 is the
  // first counted.
  for (const TCell& cell : sheet.cells)
    if (cell.column > kMaxXlsxColumn) ++counted.beyondLastColumn;
  for (std::size_t i = 0; i < content.cells.size(); ++i) {
    const TCell cell = content.cells[i];
    ++counted.cells;
    if (cell.formula) {
      ++counted.formulas;
      // Each formula cell goes to exactly one side, so `formulas` equals `formulasCarried` plus
      // the sum of the counts in `formulasAsValues`.
      const TXlsxFormula formula = XlsxFormulaOf(cell, content.formulas);
      if (formula.text.fault == excels::TFormulaFault::kNone) {
        ++counted.formulasCarried;
      } else {
        ++counted.formulasAsValues[formula.text.problem];
      }
    }
    // Tested apart from the formula above: a formula whose cached result is NaN counts both as a
    // formula and in `notNumbers`.
    const bool number = cell.kind == TCellKind::kNumber || cell.kind == TCellKind::kInteger;
    if (number && !std::isfinite(cell.value)) ++counted.notNumbers;
    // An error cell keeps its error code in `value`, hence the cast back to a byte.
    if (cell.kind == TCellKind::kError && !excels::ErrorName(static_cast<std::uint8_t>(cell.value)))
      ++counted.unknownErrors;
  }
  return counted;
}

// A new file in `folder` for the workbook on its way to `out`: owner only
// when it will take a replaced file's access, else with the mode a new
// file gets.
std::string NewTemporaryFile(const std::string& folder, const std::string& out, bool replacing) {
  platform::TNewFile made = platform::CreateUniqueFile(
      folder, ".xlsx-",
      replacing ? platform::TNewFileAccess::kOwnerOnly : platform::TNewFileAccess::kAsUsual);
  // The error names `out`, since the temporary name would mean nothing to the user.
  if (made.error != 0) throw platform::CannotCreate(out, platform::TSystemError{made.error});
  return std::move(made.path);
}

// The file written is on the disk before it takes the name `out`.
void Sync(const std::string& path, const std::string& out) {
  if (const int error = platform::SyncFile(path); error != 0)
    throw platform::CannotWrite(out, platform::TSystemError{error});
}

// Gives `path` the name `out`, replacing a file there only when `replace`.
void Rename(const std::string& path, const std::string& out, bool replace) {
  if (const int error = platform::RenameFile(path, out, replace); error != 0)
    throw platform::CannotCreate(out, platform::TSystemError{error});
}

// Whether `out` is a file to replace: only a regular file that is not the
// source itself (a link, device, FIFO or folder is refused, as the writer
// refuses them); false when nothing is there.
bool Replaceable(const std::string& source, const std::string& out, bool replace) {
  // The order of the tests decides the message: without `replace`, whatever lies at `out` gives
  // "File exists", even a folder or the source itself.
  const platform::TFileKind kind = platform::FileKindOf(out);
  if (kind == platform::TFileKind::kMissing) return false;
  if (!replace) throw platform::CannotCreate(out, std::strerror(EEXIST), EEXIST);
  if (kind != platform::TFileKind::kRegular)
    throw platform::CannotCreate(out, "not a regular file");
  if (platform::SameFile(source, out))
    throw platform::CannotCreate(out, "it is the file to convert");
  return true;
}

// The workbook `written` takes the access of the file it replaces.
void TakeAccess(const std::string& replaced, const std::string& written, const std::string& out) {
  if (const int error = platform::TakeAccessOf(replaced, written); error != 0)
    throw platform::CannotCreate(out, platform::TSystemError{error});
}

// Zero takes the plural: a file without fonts gives "0 fonts" in its note.
std::string Counted(std::size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

TConversion ConvertToXlsx(const std::string& source, const std::string& out, bool replace,
                          std::optional<unsigned> codePage) {
  // Checked before the source is read, so that an unusable target fails early, and again after
  // writing, as `out` may have changed meanwhile.
  const bool replacing = Replaceable(source, out, replace);
  excels::TSheet sheet = excels::InspectXlsFile(source);
  // Must come before the code page check and the building of the content, which both depend on the
  // sheet's code page.
  if (codePage) sheet.codePage = codePage;
  TConversion refused;
  // A refusal returns a result with all counts zero, before any folder or file is made.
  if (sheet.state != excels::TSheetState::kComplete) {
    refused.refused = sheet.problem;
    return refused;
  }
  if (!platform::IsKnownCodePage(sheet.TextCodePage())) {
    refused.refused = std::string(platform::UnknownCodePage(sheet.TextCodePage()).what()) +
                      ": the file's texts cannot be read";
    return refused;
  }
  const TXlsxContent content(sheet, source);
  TConversion conversion = Count(sheet, content);

  // Every temporary file, libzip's too, goes to a folder of its own that
  // goes with them, also when a signal ends the process.
  const platform::TScratchFolder scratch(platform::FolderOf(out), ".xlsx-");
  if (scratch.Error() != 0)
    throw platform::CannotCreate(out, platform::TSystemError{scratch.Error()});
  // Made below the folder of `out`, so that the rename need not cross file systems.
  const std::string written = NewTemporaryFile(scratch.Path(), out, replacing);
  // The rename comes last: a failure in any step before it leaves what is at `out` untouched, and
  // the temporary file goes with the scratch folder.
  try {
    WriteXlsxContent(content, written, scratch.Path());
    Sync(written, out);
    // What lies at `out` now is what is replaced.
    if (Replaceable(source, out, replace)) TakeAccess(out, written, out);
    // `replace` is passed on, so a file that appeared at `out` after the check above is still kept
    // when it is false.
    Rename(written, out, replace);
  } catch (const platform::EWriteError& e) {
    // Named as the user knows it.
    if (e.Path() == written) throw platform::CannotWrite(out, e.Reason(), e.SystemCode());
    // An error that names another path goes on as it is.
    throw;
  }
  return conversion;
}

// Puts into words every loss that Lost() tests except `refused`, which gives no line; a new kind
// of loss needs adding in both. Within each map the lines follow the order of its keys.
std::vector<std::string> ConversionNotes(const TConversion& conversion) {
  std::vector<std::string> notes;
  for (const auto& [reason, count] : conversion.formulasAsValues)
    notes.push_back(Counted(count, "formula", "formulas") +
                    (count == 1 ? ": as its cached result (" : ": as their cached results (") +
                    reason + ")");
  if (conversion.notNumbers > 0)
    notes.push_back(Counted(conversion.notNumbers, "number", "numbers") +
                    " that no spreadsheet holds (NaN, infinity): as the error #NUM!");
  if (conversion.formatsWithoutControls > 0)
    notes.push_back(Counted(conversion.formatsWithoutControls, "number format", "number formats") +
                    " holding control characters: without them");
  if (conversion.fontsOutOfRange > 0)
    notes.push_back(Counted(conversion.fontsOutOfRange, "look", "looks") +
                    " of a cell, row or column naming a font beyond the file's " +
                    Counted(conversion.fonts, "font", "fonts") + ": in the default font");
  if (conversion.unknownColours > 0)
    notes.push_back(Counted(conversion.unknownColours, "font colour", "font colours") +
                    " beyond the built-in palette: in the automatic colour");
  if (conversion.unknownErrors > 0)
    notes.push_back(Counted(conversion.unknownErrors, "error", "errors") +
                    " of a code no program defines: as blank cells");
  if (conversion.beyondLastColumn > 0)
    notes.push_back(Counted(conversion.beyondLastColumn, "cell", "cells") +
                    " beyond the last column (" + std::to_string(kMaxXlsxColumn) + "): left out");
  for (const auto& [reason, count] : conversion.namesNotCarried)
    notes.push_back(Counted(count, "defined name", "defined names") + ": not carried (" + reason +
                    ")");
  // The key holds both wordings, so a count of 2 gives "2 page margins that are no length from 0
  // to 49 inches: not carried".
  for (const auto& [what, count] : conversion.settingsNotCarried)
    notes.push_back(std::to_string(count) + " " + (count == 1 ? what.first : what.second) +
                    ": not carried");
  for (const auto& [id, count] : conversion.skippedRecords)
    notes.push_back(excels::SkippedRecordsText(id, count) + ": not carried");
  for (const auto& [id, count] : conversion.malformedRecords)
    notes.push_back(excels::MalformedRecordsText(id, count));
  return notes;
}

}  // namespace xlsx
