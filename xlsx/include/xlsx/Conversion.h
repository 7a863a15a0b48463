/// @file
/// A worksheet file converted to an .xlsx workbook that any spreadsheet
/// program shows as the file holds it: the rendition of Rendition.h, as a
/// file of the user's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace xlsx {

/// What a conversion wrote, and what it carried only in part or not at all.
struct TConversion {
  /// The source is not a complete worksheet (its problem; nothing written).
  std::string refused;
  std::size_t cells = 0;  ///< cells written
  /// Formula cells written: each as its formula beside its cached result,
  /// or only as its cached result.
  std::size_t formulas = 0;
  /// Of those, the formulas carried as formulas.
  std::size_t formulasCarried = 0;
  /// Not carried: formulas written only as their cached results, by
  /// reason ("an external reference", "the tokens end inside a number
  /// constant", ...).
  std::map<std::string, std::size_t> formulasAsValues;
  /// Not carried: numbers no spreadsheet holds (NaN, infinity), written as
  /// the error `#NUM!`.
  std::size_t notNumbers = 0;
  /// Carried in part: number formats holding control characters, which
  /// XML cannot hold, written without them.
  std::size_t formatsWithoutControls = 0;
  /// Not carried: errors of codes no program defines, written blank.
  std::size_t unknownErrors = 0;
  /// Not carried: cells beyond the last column of .xlsx, left out.
  std::size_t beyondLastColumn = 0;

  /// Not carried: cell, row and column looks naming a font the file does
  /// not hold, written in the default font.
  std::size_t fontsOutOfRange = 0;
  std::size_t fonts = 0;  ///< the fonts the file holds
  /// Not carried: font colours the built-in palette does not hold, written
  /// in the automatic colour.
  std::size_t unknownColours = 0;

  /// Not carried: defined names the workbook cannot hold, by reason ("a
  /// macro sheet's function or command", the formula's problem, ...).
  std::map<std::string, std::size_t> namesNotCarried;
  /// Not carried: other settings of the sheet that the workbook cannot
  /// hold, by what they are in the singular and plural ("a grid colour
  /// beyond the legacy palette"), with counts.
  std::map<std::pair<std::string, std::string>, std::size_t> settingsNotCarried;

  /// Records the reader does not read (external references, record kinds
  /// no description names, ...), by id; not those that hold nothing a
  /// workbook has a place for (INDEX, ...).
  std::map<std::uint16_t, std::size_t> skippedRecords;
  /// Records of the sheet's look the reader could not use (too short, or
  /// referring to what the file lacks), by id.
  std::map<std::uint16_t, std::size_t> malformedRecords;

  /// Whether something of the source could not be carried.
  bool Lost() const {
    return !refused.empty() ||
           notNumbers + unknownErrors + beyondLastColumn + formatsWithoutControls +
                   fontsOutOfRange + unknownColours >
               0 ||
           !skippedRecords.empty() || !formulasAsValues.empty() || !settingsNotCarried.empty() ||
           !namesNotCarried.empty() || !malformedRecords.empty();
  }
};

/// Converts the worksheet file `source` to the .xlsx workbook `out`: writes
/// a new temporary file in a private folder in `out`'s folder (removed
/// with all it holds, also when SIGINT, SIGTERM or SIGHUP ends the process:
/// platform::TScratchFolder), reads it back in full and
/// compares it with the source (Rendition.h's WriteXlsx), and only then
/// renames it to `out`, replacing a file there only when `replace`. Only a
/// regular file is replaced, never the source itself; the new file takes
/// its owner, group and permission bits (platform::TakeAccessOf; its other
/// links keep the old content). A new file has the mode a new file gets
/// (0666 less the umask). Returns with `refused` set, writing nothing, when
/// the source is not a complete worksheet, or when its texts are in a code
/// page the system does not convert. Its texts are read in `codePage` when
/// given, else in the code page the file names (Windows-1252 when it names
/// none); its dates in the file's date system. Throws EFOpenError "Cannot
/// open file <source>: <reason>", EFCreateError "Cannot create file <out>:
/// <reason>" ("File exists" when it exists and `replace` is false, "not a
/// regular file", "it is the file to convert") or EWriteError "Cannot write
/// file <out>: <reason>", and then leaves no file behind.
TConversion ConvertToXlsx(const std::string& source, const std::string& out, bool replace,
                          std::optional<unsigned> codePage = std::nullopt);

/// What a conversion carried in part or not at all, one line each, with
/// its count ("2 formulas: as their cached results (an external
/// reference)"); none when it
/// carried every cell and setting whole.
std::vector<std::string> ConversionNotes(const TConversion& conversion);

}  // namespace xlsx
