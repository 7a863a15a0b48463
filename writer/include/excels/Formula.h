/// @file
/// A FORMULA record's parsed expression (its tokens, BIFF2 layout) turned
/// back into the formula's text in A1 style, as an .xlsx workbook holds it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "excels/SheetLook.h"

namespace excels {

struct TCell;

/// Why a formula's tokens give no text.
enum class TFormulaFault : std::uint8_t {
  kNone,        ///< the text is whole
  kDamaged,     ///< the tokens are not a sound expression (ends early, unknown token, ...)
  kNotCarried,  ///< sound, but .xlsx text cannot say it (or this reader does not read it)
};

/// A formula decompiled: its text, or why there is none.
struct TFormulaText {
  /// The formula without its leading "=" ("A1+A2*2", "SUM($A$1:A3)"); its
  /// strings in the file's bytes (Windows-1252). Empty unless `fault` is
  /// kNone.
  std::string text;
  /// Whether there is a text, and if not, why.
  TFormulaFault fault = TFormulaFault::kNone;
  /// What is wrong when `fault` is not kNone, in words that name the
  /// offending token or value ("the tokens end inside a number constant",
  /// "an external reference").
  std::string problem;
};

/// The text of the formula whose tokens are `tokens`, in the cell at `row`,
/// `column` (1-based; relative references of names are taken from there).
/// A name in the formula is taken from `names`, the file's NAME records in
/// file order (TSheetLook::names): "SUM(Prices)". Not carried, with the
/// reason: a name of an index no NAME record defines ("the name of index
/// 3, which no NAME record defines"), a built-in name ("the built-in name
/// _xlnm.Print_Area"), a name of a macro sheet's function or command, a
/// name an .xlsx formula cannot spell; a cell that is part of an array
/// formula ("part of an array formula") or of a table of multiple
/// operations ("part of a table of multiple operations"), whose formula is
/// in the ARRAY or TABLEOP record that AnchorOf finds; an array constant.
/// Never reads outside `tokens`, never throws on their account, and takes
/// time in proportion to their length.
TFormulaText DecompileFormula(std::string_view tokens, std::int32_t row, std::int32_t column,
                              std::span<const TDefinedName> names = {});

/// DecompileFormula of a cell's tokens, with the file's `names`: the text
/// of a formula cell; for a cell that holds no formula an empty text with
/// fault kNotCarried and the problem "the cell holds no formula".
TFormulaText FormulaOf(const TCell& cell, std::span<const TDefinedName> names = {});

/// Where the formula of a cell that is part of an array formula or of a
/// table of multiple operations lies: the cell at the top left of its range
/// (1-based), which is where its ARRAY or TABLEOP record's range starts
/// (TSheetLook::arrays, TSheetLook::tables).
struct TFormulaAnchor {
  bool table = false;       ///< a table of multiple operations (tTbl), else an array formula (tExp)
  std::int32_t row = 1;     ///< the range's first row
  std::int32_t column = 1;  ///< the range's first column
};

/// The anchor of a formula whose tokens are a tExp or tTbl token (its
/// first token, whole), or nothing for any other formula.
std::optional<TFormulaAnchor> AnchorOf(std::string_view tokens);

}  // namespace excels
