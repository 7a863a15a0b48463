// Reads a worksheet file back: prints its cells in file order, its column
// widths and how many cells of each kind it holds.
//
//   example_read_sheet FILE
#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>

#include "excels/XlsReader.h"
#include "platform/AnsiCodePage.h"

namespace {

const char* KindName(excels::TCellKind kind) {
  switch (kind) {
    case excels::TCellKind::kText: return "text";
    case excels::TCellKind::kInteger: return "integer";
    case excels::TCellKind::kNumber: return "number";
    case excels::TCellKind::kBlank: return "blank";
    case excels::TCellKind::kBoolean: return "boolean";
    case excels::TCellKind::kError: return "error";
  }
  return "?";
}

const char* AlignmentName(std::uint8_t code) {
  switch (code) {
    case excels::kAlignLeft: return "left";
    case excels::kAlignCentre: return "centre";
    case excels::kAlignRight: return "right";
    default: return "general";
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: example_read_sheet FILE\n");
    return 2;
  }
  try {
    // Refuses a damaged or unterminated file; excels::InspectXlsFile reads
    // up to the first problem instead.
    const excels::TSheet sheet = excels::ReadXlsFile(argv[1]);
    for (const excels::TCell& cell : sheet.cells) {
      const std::string format(sheet.FormatOf(cell).value_or("?"));
      std::printf("%d,%d %s%s ", cell.row, cell.column, cell.formula ? "formula " : "",
                  KindName(cell.kind));
      if (cell.kind == excels::TCellKind::kText) {
        std::printf("\"%s\"", platform::AnsiToUtf8(cell.text).c_str());
      } else if (cell.kind == excels::TCellKind::kError) {
        std::printf(
            "%s",
            std::string(excels::ErrorName(static_cast<std::uint8_t>(cell.value)).value_or("#?"))
                .c_str());
      } else {
        std::printf("%.15g", cell.value);
      }
      std::printf(" (%s, %s)\n", format.c_str(), AlignmentName(cell.alignment));
    }
    for (const excels::TColWidth& width : sheet.colWidths) {
      std::printf("columns %d to %d: %u/256 characters wide\n", width.firstColumn, width.lastColumn,
                  static_cast<unsigned>(width.width));
    }
    const auto& counts = sheet.cellsOfKind;
    std::printf("%zu cells: %zu text, %zu integer, %zu number, %zu blank, %zu boolean, %zu error\n",
                sheet.cells.size(), counts[static_cast<int>(excels::TCellKind::kText)],
                counts[static_cast<int>(excels::TCellKind::kInteger)],
                counts[static_cast<int>(excels::TCellKind::kNumber)],
                counts[static_cast<int>(excels::TCellKind::kBlank)],
                counts[static_cast<int>(excels::TCellKind::kBoolean)],
                counts[static_cast<int>(excels::TCellKind::kError)]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "example_read_sheet: %s\n", e.what());
    return 1;
  }
  return 0;
}
