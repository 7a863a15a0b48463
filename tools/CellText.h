// How xlscheck shows the values of a worksheet file as text.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "excels/XlsReader.h"
#include "platform/CodePage.h"

namespace xlscheck {

// The file's Windows-1252 `text` as UTF-8 on one line: backslash, tab,
// line feed and carriage return become \\ \t \n \r, other control
// characters \xHH.
std::string LineText(std::string_view text);
/// As above, for `text` in the code page of `decoder`.
std::string LineText(std::string_view text, const platform::TCodePageDecoder& decoder);

// UTF-8 `text` on one line, escaped as LineText escapes; C1 controls and
// bytes that are no UTF-8 become \xHH as well.
std::string EscapedLine(std::string_view utf8);

// A file name as the system gives it, printable on one line: escaped as
// EscapedLine escapes (POSIX names are bytes, mostly UTF-8); on Windows,
// whose names hold no control characters, only those are escaped.
std::string NameText(std::string_view name);

// A file name as one word of a POSIX shell: in single quotes, a ' as \',
// control characters and bytes that are no UTF-8 as $'\xHH' (bash, zsh,
// ksh), so that the word stays on one line. On Windows, a word of
// PowerShell's: in single quotes, where nothing expands, each ' (and each
// of its typographic single quotes) doubled.
std::string ShellQuoted(std::string_view name);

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
/// As above, a text in the code page of `decoder`.
std::string ValueText(const excels::TCell& cell, const platform::TCodePageDecoder& decoder);

/// Whether the number format `format` shows a date: it has a day or a
/// year (d, y) outside quotes, brackets and escapes.
bool IsDateFormat(std::string_view format);

// A formula cell's formula as --cells lists it: its text after "="
// ("=SUM(A1:A3)", escaped as LineText escapes), or why it has none
// ("not carried: an external reference", "damaged: the tokens end inside a
// reference"); empty for other cells. Its texts in the code page of
// `decoder`; the names it refers to from `names`, the file's NAME records.
std::string FormulaText(const excels::TCell& cell, const platform::TCodePageDecoder& decoder,
                        std::span<const excels::TDefinedName> names = {});

}  // namespace xlscheck
