// Arbitrary bytes read as a worksheet file: the reader gives a sheet or a
// clean refusal, never reads outside the input, and says the same of every
// prefix it calls whole; every formula it finds decompiles to a text or a
// named fault.
#include <string>

#include "FuzzSupport.h"
#include "excels/Formula.h"
#include "excels/XlsReader.h"
#include "platform/CodePage.h"
#include "platform/Errors.h"

namespace {

using excels::TSheet;
using excels::TSheetState;

// A text, or a fault named in words; never both.
void CheckFormula(const excels::TFormulaText& formula) {
  const bool whole = formula.fault == excels::TFormulaFault::kNone;
  FUZZ_CHECK(whole ? !formula.text.empty() && formula.problem.empty()
                   : formula.text.empty() && !formula.problem.empty(),
             "formula '%s', fault %d '%s'", formula.text.c_str(), static_cast<int>(formula.fault),
             formula.problem.c_str());
}

// The look holds what its records can say: indexes within what was read,
// ranges the right way round, names' and arrays' formulas decompiled.
void CheckLook(const excels::TSheetLook& look) {
  for (const excels::TCellStyle& style : look.xfs) {
    FUZZ_CHECK(style.font < look.fonts.size() && style.format < 64 && style.alignment < 8 &&
                   style.borders < 16,
               "an XF of font %u of %zu", unsigned{style.font}, look.fonts.size());
  }
  for (const excels::TArrayFormula& array : look.arrays) {
    FUZZ_CHECK(array.range.firstRow <= array.range.lastRow &&
                   array.range.firstColumn <= array.range.lastColumn && array.tokens.size() <= 255,
               "an array of %d..%d", array.range.firstRow, array.range.lastRow);
    CheckFormula(excels::DecompileFormula(array.tokens, array.range.firstRow,
                                          array.range.firstColumn, look.names));
  }
  for (const excels::TDefinedName& name : look.names) {
    FUZZ_CHECK(!name.name.empty() && name.name.size() <= 255 && name.tokens.size() <= 255,
               "a name of %zu bytes", name.name.size());
    if (!name.tokens.empty()) CheckFormula(excels::DecompileFormula(name.tokens, 1, 1, look.names));
  }
  for (const excels::TNote& note : look.notes) {
    FUZZ_CHECK(note.text.size() <= 0xFFFF, "a note of %zu bytes", note.text.size());
  }
  FUZZ_CHECK(!look.view.pane || look.view.pane->activePane < 4, "pane %u",
             unsigned{look.view.pane->activePane});
}

void CheckSheet(const TSheet& sheet, std::size_t size) {
  FUZZ_CHECK(sheet.wholeLength <= size, "whole length %zu of %zu", sheet.wholeLength, size);
  FUZZ_CHECK((sheet.state == TSheetState::kComplete) == sheet.problem.empty(), "problem '%s'",
             sheet.problem.c_str());
  if (sheet.state != TSheetState::kComplete) {
    FUZZ_CHECK(sheet.problemOffset == sheet.wholeLength, "problem at %zu, whole up to %zu",
               sheet.problemOffset, sheet.wholeLength);
  }
  // Another format is told from the first bytes, before any record is read;
  // an encrypted file from its FILEPASS record.
  FUZZ_CHECK(sheet.state != TSheetState::kForeign || sheet.encrypted ||
                 (sheet.records == 0 && sheet.cells.empty()),
             "foreign after %zu records", sheet.records);
  FUZZ_CHECK(!sheet.encrypted || sheet.state == TSheetState::kForeign, "encrypted but read");
  if (sheet.state == TSheetState::kUnterminated) {
    FUZZ_CHECK(sheet.wholeLength == size && sheet.records > 0, "unterminated at %zu of %zu",
               sheet.wholeLength, size);
  }
  std::size_t kinds[excels::kCellKinds] = {}, formulas[excels::kCellKinds] = {};
  for (const excels::TCell& cell : sheet.cells) {
    const auto kind = static_cast<std::size_t>(cell.kind);
    FUZZ_CHECK(kind < excels::kCellKinds, "kind %zu", kind);
    ++kinds[kind];
    if (cell.formula) ++formulas[kind];
    FUZZ_CHECK(cell.row >= 1 && cell.row <= 65536 && cell.column >= 1 && cell.column <= 65536,
               "cell at %d, %d", cell.row, cell.column);
    // An XF index above 63 only from an IXFE record, of an XF record read.
    FUZZ_CHECK(cell.alignment < 8 && cell.format < 64 && cell.font < 4 && cell.borders < 16 &&
                   (cell.xf < 64 || cell.xf < sheet.look.xfs.size()),
               "attributes %u %u %u %u %u", cell.alignment, cell.format, cell.font, cell.borders,
               unsigned{cell.xf});
    FUZZ_CHECK(!cell.formula || (cell.kind != excels::TCellKind::kInteger &&
                                 cell.kind != excels::TCellKind::kBlank),
               "a formula's result of kind %zu", kind);
    FUZZ_CHECK(cell.kind != excels::TCellKind::kBoolean || cell.value == 0 || cell.value == 1,
               "a boolean %g", cell.value);
    FUZZ_CHECK(
        cell.text.size() <= 255 && (cell.text.empty() || cell.kind == excels::TCellKind::kText),
        "a text of %zu bytes", cell.text.size());
    FUZZ_CHECK(cell.tokens.size() <= 255 && (cell.tokens.empty() || cell.formula),
               "tokens of %zu bytes", cell.tokens.size());
    if (cell.formula) CheckFormula(excels::FormulaOf(cell, sheet.look.names));
  }
  // Texts decode in the code page the file names, whatever their bytes.
  if (platform::IsKnownCodePage(sheet.TextCodePage())) {
    const platform::TCodePageDecoder decoder(sheet.TextCodePage());
    for (const excels::TCell& cell : sheet.cells) {
      const std::size_t size = decoder.ToUtf8(cell.text).size();
      FUZZ_CHECK(size <= 4 * cell.text.size(), "%zu bytes decoded to %zu", cell.text.size(), size);
    }
  }
  CheckLook(sheet.look);
  for (std::size_t kind = 0; kind < excels::kCellKinds; ++kind) {
    FUZZ_CHECK(
        kinds[kind] == sheet.cellsOfKind[kind] && formulas[kind] == sheet.formulasOfKind[kind],
        "%zu cells (%zu formulas) of kind %zu, counted %zu (%zu)", kinds[kind], formulas[kind],
        kind, sheet.cellsOfKind[kind], sheet.formulasOfKind[kind]);
  }
}

// Counts only, as xlscheck's summary walks.
struct TCounter final : excels::TSheetVisitor {
  bool WantsCells() const override { return false; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const TSheet sheet = excels::InspectSheet(bytes);
  CheckSheet(sheet, size);

  // A walk that does not take the cells finds the same.
  TCounter counter;
  const excels::TSheetSummary summary = excels::WalkSheet(bytes, size, counter);
  FUZZ_CHECK(summary.state == sheet.state && summary.records == sheet.records &&
                 summary.cellsOfKind == sheet.cellsOfKind &&
                 summary.skippedRecords == sheet.skippedRecords &&
                 summary.malformedRecords == sheet.malformedRecords && summary.tail == sheet.tail,
             "a counting walk reads differently");

  // The strict reading refuses exactly what is not complete, naming it.
  try {
    excels::ReadSheet(bytes, "f.xls");
    FUZZ_CHECK(sheet.state == TSheetState::kComplete, "accepted: %s", sheet.problem.c_str());
  } catch (const platform::EReadError& e) {
    FUZZ_CHECK(fuzz::SameMessage(e.what(), "f.xls: " + sheet.problem), "refused with '%s'",
               e.what());
  }

  // The whole records read alone give the same cells: unterminated, or
  // complete if they end on the EOF record.
  if (sheet.records > 0 && sheet.state != TSheetState::kComplete) {
    const TSheet prefix = excels::InspectSheet(bytes.substr(0, sheet.wholeLength));
    FUZZ_CHECK(prefix.state == TSheetState::kUnterminated && prefix.records == sheet.records &&
                   prefix.cells.size() == sheet.cells.size() &&
                   prefix.colWidths.size() == sheet.colWidths.size(),
               "the whole records alone read differently");
  }
  return 0;
}
