// Which program shows a rendition, found as the user's desktop would open
// it (freedesktop.org conventions, read without a shell or a helper
// program), and the command line it is started with.
//
// In this order:
//   1. the user's default application for .xlsx documents: the desktop
//      entries named under [Default Applications] in the mimeapps.list
//      files, then those associated with the type ([Added Associations],
//      less [Removed Associations], then the entries' own MimeType keys or
//      their folder's mimeinfo.cache), each file and folder in the order
//      of the XDG base directories; the first entry that is valid (an
//      application, not hidden, not for a terminal, an Exec line without
//      shell syntax) and whose program is installed (TryExec and Exec
//      found) is started as its Exec key says;
//   2. LibreOffice wherever it is installed: `soffice` or `libreoffice` in
//      an absolute folder of PATH, the Flatpak org.libreoffice.LibreOffice,
//      the Snap.
// LibreOffice, be it the default or not, is given `-n RENDITION`: the
// rendition becomes a new untitled document, never edited in place. Any
// other program is given the rendition itself (a private copy).
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace calc {

inline constexpr std::string_view kXlsxMimeType =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";

// Where the desktop's settings and programs are looked for.
struct TDesktopPlaces {
  std::string configHome;               // mimeapps.list
  std::vector<std::string> configDirs;  // mimeapps.list
  std::string dataHome;                 // applications/, flatpak/
  std::vector<std::string> dataDirs;    // applications/
  std::vector<std::string> desktops;    // lower case, for $desktop-mimeapps.list
  std::vector<std::string> flatpakInstallations;
  std::string snapBin;

  // The XDG base directories of the environment (their defaults where a
  // variable is unset, empty or relative), $XDG_CURRENT_DESKTOP, the
  // user's and the system's Flatpak installations and /snap/bin.
  static TDesktopPlaces FromEnvironment();
};

// A program found, with its command line's arguments after the program,
// field codes (%f, %F, %u, %U, %i, %c, %k, %%) still in them.
struct TSpreadsheetProgram {
  std::string program;  // a full path
  std::vector<std::string> args;
  std::string name, icon, entryFile;  // of the desktop entry, for %c %i %k
  // The Snap's name when the program (or, after `env`, the command it
  // starts) is a Snap's command in the places' snapBin: "libreoffice" for
  // /snap/bin/libreoffice.calc. Empty otherwise.
  std::string snap;

  // The arguments for showing `file` (a full path): %f and %F give the
  // path, %u and %U its file: URL, %i "--icon" and the icon, %c the name,
  // %k the entry's file; deprecated codes give nothing. Without a file
  // code the path is appended.
  std::vector<std::string> Arguments(const std::string& file) const;
};

// The program that shows .xlsx documents (see above); nullopt when there
// is none.
std::optional<TSpreadsheetProgram> FindSpreadsheetProgram(const TDesktopPlaces& places);

// ---- the parts, exposed for their tests ----

// A key file (desktop entry, mimeapps.list, mimeinfo.cache): group ->
// key -> value as written. Comments, blank lines and lines that are no
// group header or key=value are skipped; of a key given twice the last
// wins; a group given twice is one group.
using TKeyFile = std::map<std::string, std::map<std::string, std::string>>;
TKeyFile ParseKeyFile(std::string_view text);

// The items of a ";"-separated list, empty items dropped.
std::vector<std::string> SplitList(std::string_view value);

// The arguments of an Exec value as written in the file: string escapes
// (\s \n \t \r \\) undone, then split at blanks, double-quoted arguments
// taken whole with \" \` \$ \\ undone. nullopt for a value no shell-less
// start can honour: empty, an unterminated quote, or an unquoted
// reserved character (such as | ; & > < $ * ` ' #).
std::optional<std::vector<std::string>> SplitExec(std::string_view value);

// Whether `args` hold only the field codes Arguments knows.
bool FieldCodesValid(const std::vector<std::string>& args);

}  // namespace calc
