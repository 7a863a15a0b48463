// How xlscheck shows the values of a worksheet file as text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "excels/XlsReader.h"

namespace xlscheck {

// The file's Windows-1252 `text` as UTF-8 on one line: backslash, tab,
// line feed and carriage return become \\ \t \n \r, other control
// characters \xHH.
std::string LineText(std::string_view text);

// The shortest decimal text that reads back as exactly `value`
// ("0.1", "1e+300", "-0", "inf", "nan").
std::string NumberText(double value);

// "text", "integer", "number", "blank", "boolean", "error".
const char* KindName(excels::TCellKind kind);

// The kind as --cells lists it: KindName, after "formula " for a formula's
// cached result ("formula number").
std::string CellKindName(const excels::TCell& cell);

// "general", "left", "centre", "right", "fill", "justify", "centre-across",
// or the code itself for 7.
std::string AlignmentName(std::uint8_t code);

// The cell's value as text: numbers as NumberText, texts as LineText,
// booleans TRUE or FALSE, errors by their name ("#DIV/0!", or "#0x2B" for a
// code no program defines), blanks empty.
std::string ValueText(const excels::TCell& cell);

}  // namespace xlscheck
