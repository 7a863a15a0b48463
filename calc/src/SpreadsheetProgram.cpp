/*
 * Picks the program that opens an .xlsx file and builds its command line. FromEnvironment gathers
 * the places to search; FindSpreadsheetProgram then follows the mimeapps.list files and desktop
 * entries to the user's default application, falling back on a LibreOffice from PATH, a Flatpak or
 * a Snap. An entry's text goes through ParseKeyFile, SplitExec and FieldCodesValid before it
 * becomes a TSpreadsheetProgram, whose args still hold their field codes. Arguments later puts the
 * file in their place.
 */
#include "calc/SpreadsheetProgram.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <system_error>

#include "HomeFolder.h"
#include "platform/Ascii.h"
#include "platform/automation/Launch.h"

namespace calc {
namespace {

namespace fs = std::filesystem;
using platform::automation::FindOnPath;
using platform::automation::IsExecutableFile;

constexpr std::string_view kBlanks = " \t";
constexpr const char* kEntryGroup = "Desktop Entry";
constexpr std::string_view kFlatpakLibreOffice = "org.libreoffice.LibreOffice";

std::string_view Trim(std::string_view text) {
  const std::size_t first = text.find_first_not_of(kBlanks);
  // Blank text is settled first, as find_last_not_of would give npos for it too. Otherwise the
  // length is last - first + 1: for "  ab " that is 3 - 2 + 1 = 2.
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

std::optional<std::string> ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::optional<TKeyFile> ReadKeyFile(const fs::path& path) {
  std::error_code error;
  // With the error code this answers false instead of throwing when nothing is there. It also
  // keeps ReadText from opening a FIFO, which could block.
  if (!fs::is_regular_file(path, error)) return std::nullopt;
  const std::optional<std::string> text = ReadText(path);
  if (!text) return std::nullopt;
  return ParseKeyFile(*text);
}

// The value of `key` in `group`, empty when absent.
std::string_view Value(const TKeyFile& file, const std::string& group, const std::string& key) {
  // The view returned points into `file`, which must outlive it.
  const auto g = file.find(group);
  if (g == file.end()) return {};
  const auto k = g->second.find(key);
  return k == g->second.end() ? std::string_view() : std::string_view(k->second);
}

// The string escapes of a key file's values: \s \n \t \r \\. Others are
// left as written, for the Exec quoting to read.
std::string UnescapeString(std::string_view value) {
  std::string text;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\\' || i + 1 == value.size()) {
      text += value[i];
      continue;
    }
    switch (value[++i]) {
      case 's': text += ' '; break;
      case 'n': text += '\n'; break;
      case 't': text += '\t'; break;
      case 'r': text += '\r'; break;
      case '\\': text += '\\'; break;
      // Both characters stay, so `\$` reaches SplitExec unchanged, while `\\$` becomes `\$` here;
      // inside quotes both end up as `$`.
      default: text += '\\'; text += value[i];
    }
  }
  return text;
}

// ---- field codes ----

bool IsFileCode(char code) { return std::string_view("fFuU").find(code) != std::string_view::npos; }
bool IsDeprecatedCode(char code) {
  return std::string_view("dDnNvm").find(code) != std::string_view::npos;
}

// The search steps over both characters of a code, so an escaped percent sign takes its partner
// with it: "%%f" holds no file code, "%%%f" does.
bool HoldsFileCode(std::string_view arg) {
  for (std::size_t at = arg.find('%'); at != std::string_view::npos && at + 1 < arg.size();
       at = arg.find('%', at + 2)) {
    if (IsFileCode(arg[at + 1])) return true;
  }
  return false;
}

std::string FileUrl(const std::string& path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string url = "file://";
  for (const char c : path) {
    // A byte from 0x80 up may be a negative char, which would index kHex below its start.
    const auto byte = static_cast<unsigned char>(c);
    const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                       (byte >= '0' && byte <= '9') ||
                       std::string_view("-._~/").find(c) != std::string_view::npos;
    if (plain) {
      url += c;
    } else {
      url += '%';
      url += kHex[byte >> 4];
      url += kHex[byte & 15];
    }
  }
  return url;
}

// ---- desktop entries ----

// A program named in an entry: a full path that can be run, else the
// name looked for on PATH (a relative path with a folder is refused).
std::optional<std::string> ResolveProgram(const std::string& name) {
  if (name.find('/') == std::string::npos) return FindOnPath(name);
  if (name.front() == '/' && IsExecutableFile(name)) return name;
  return std::nullopt;
}

// Compares the start of the last path component, so "/usr/bin/soffice" matches, but looks for the
// Flatpak's ID anywhere in the argument. Without a slash, npos + 1 wraps to 0 and the whole
// argument is taken.
bool NamesLibreOffice(std::string_view arg) {
  const std::string lower = platform::AsciiLower(arg);
  const std::string base = lower.substr(lower.find_last_of('/') + 1);
  return base.starts_with("soffice") || base.starts_with("libreoffice") ||
         lower.find(platform::AsciiLower(kFlatpakLibreOffice)) != std::string::npos;
}

// LibreOffice takes `-n FILE` as "a new document from FILE": placed
// before the file's argument (before Flatpak's "@@" file-forwarding mark
// that encloses it), or at the end, where the file then goes.
void AskForNewDocument(std::vector<std::string>& args) {
  if (std::find(args.begin(), args.end(), "-n") != args.end()) return;
  // {"@@u", "%U", "@@"} becomes {"-n", "@@u", "%U", "@@"}. Without a file code `at` is end(), and
  // Arguments later appends the file right behind the "-n".
  auto at =
      std::find_if(args.begin(), args.end(), [](const std::string& a) { return HoldsFileCode(a); });
  if (at != args.end() && at != args.begin() && (at - 1)->starts_with("@@")) --at;
  args.insert(at, "-n");
}

// The program of a valid entry of an installed application.
std::optional<TSpreadsheetProgram> ProgramOfEntry(const fs::path& file, const TKeyFile& entry) {
  // A program for a terminal would have none here: it is passed over.
  if (Value(entry, kEntryGroup, "Type") != "Application" ||
      Value(entry, kEntryGroup, "Hidden") == "true" ||
      Value(entry, kEntryGroup, "Terminal") == "true")
    return std::nullopt;
  // TryExec merely has to resolve; what runs is the first word of Exec.
  const std::string_view tryExec = Value(entry, kEntryGroup, "TryExec");
  if (!tryExec.empty() && !ResolveProgram(UnescapeString(tryExec))) return std::nullopt;
  // SplitExec gives at least one argument or nothing at all, so front() and begin() + 1 below are
  // valid.
  std::optional<std::vector<std::string>> args = SplitExec(Value(entry, kEntryGroup, "Exec"));
  if (!args || !FieldCodesValid(*args)) return std::nullopt;
  std::optional<std::string> program = ResolveProgram(args->front());
  if (!program) return std::nullopt;
  TSpreadsheetProgram found;
  found.program = std::move(*program);
  found.args.assign(args->begin() + 1, args->end());
  found.name = UnescapeString(Value(entry, kEntryGroup, "Name"));
  found.icon = UnescapeString(Value(entry, kEntryGroup, "Icon"));
  found.entryFile = file.string();
  // The whole of Exec is looked at, since LibreOffice may be started through another command, such
  // as flatpak or env.
  if (std::any_of(args->begin(), args->end(), NamesLibreOffice)) AskForNewDocument(found.args);
  return found;
}

// The user's own folder comes first; LoadEntry and MimeappsLists rely on this order to rank the
// user's files above the system's.
std::vector<fs::path> ApplicationFolders(const TDesktopPlaces& places) {
  std::vector<fs::path> folders;
  if (!places.dataHome.empty()) folders.push_back(fs::path(places.dataHome) / "applications");
  for (const std::string& dir : places.dataDirs) folders.push_back(fs::path(dir) / "applications");
  return folders;
}

// The file of the desktop file ID `id` in `folder`: "a-b-c.desktop" is
// a-b-c.desktop there, or b-c.desktop in its folder a, and so on.
std::optional<fs::path> EntryFileIn(const fs::path& folder, std::string_view id) {
  std::error_code error;
  if (fs::is_regular_file(folder / id, error)) return folder / id;
  // A folder that matches but lacks the rest of the ID does not end the search: the next dash is
  // tried. The recursion ends because the ID loses at least its dash each time.
  for (std::size_t dash = id.find('-'); dash != std::string_view::npos;
       dash = id.find('-', dash + 1)) {
    if (id.front() == '.') break;  // no "..", no hidden folders
    const fs::path sub = folder / id.substr(0, dash);
    if (!fs::is_directory(sub, error)) continue;
    if (auto found = EntryFileIn(sub, id.substr(dash + 1))) return found;
  }
  return std::nullopt;
}

struct TEntry {
  fs::path file;
  TKeyFile keys;
};

// The entry of `id`: the first folder holding it wins.
std::optional<TEntry> LoadEntry(const TDesktopPlaces& places, std::string_view id) {
  // With a slash, an ID could lead out of the applications folder once joined to it.
  if (!id.ends_with(".desktop") || id.find('/') != std::string_view::npos) return std::nullopt;
  for (const fs::path& folder : ApplicationFolders(places)) {
    const std::optional<fs::path> file = EntryFileIn(folder, id);
    if (!file) continue;
    std::optional<TKeyFile> keys = ReadKeyFile(*file);
    // The search stops here even if the file cannot be read, because an entry hides those of the
    // same ID in later folders. A user's copy with Hidden=true thus switches off the system's
    // entry, as ProgramOfEntry refuses it.
    if (!keys) return std::nullopt;
    return TEntry{*file, std::move(*keys)};
  }
  return std::nullopt;
}

bool ListsType(const TKeyFile& entry, std::string_view mimeType) {
  const std::vector<std::string> types = SplitList(Value(entry, kEntryGroup, "MimeType"));
  return std::find(types.begin(), types.end(), mimeType) != types.end();
}

// The IDs of the entries in `folder` that list `mimeType`: from its
// mimeinfo.cache, else from the entries themselves.
std::vector<std::string> AssociatedIn(const fs::path& folder, const std::string& mimeType) {
  // A readable cache settles the matter even when it does not name the type; the entries are then
  // not scanned.
  if (const std::optional<TKeyFile> cache = ReadKeyFile(folder / "mimeinfo.cache"))
    return SplitList(Value(*cache, "MIME Cache", mimeType));
  std::vector<std::string> ids;
  std::error_code error;
  for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    if (it->path().extension() != ".desktop" || !it->is_regular_file(error)) continue;
    const std::optional<TKeyFile> entry = ReadKeyFile(it->path());
    if (!entry || !ListsType(*entry, mimeType)) continue;
    // The reverse of EntryFileIn: kde/calc.desktop below the folder gets the ID
    // "kde-calc.desktop".
    std::string id = it->path().lexically_relative(folder).string();
    std::replace(id.begin(), id.end(), '/', '-');
    ids.push_back(std::move(id));
  }
  // Directory order is unspecified; sorting keeps the choice the same from run to run.
  std::sort(ids.begin(), ids.end());
  return ids;
}

// A parsed list, and whether its file name carries a desktop's prefix. DefaultApplication takes
// the defaults from such a file but not its associations.
struct TMimeappsList {
  TKeyFile keys;
  bool desktopSpecific;
};

// The mimeapps.list files that exist, most important first.
std::vector<TMimeappsList> MimeappsLists(const TDesktopPlaces& places) {
  std::vector<fs::path> folders;
  if (!places.configHome.empty()) folders.emplace_back(places.configHome);
  for (const std::string& dir : places.configDirs) folders.emplace_back(dir);
  for (const fs::path& applications : ApplicationFolders(places)) folders.push_back(applications);
  std::vector<TMimeappsList> lists;
  for (const fs::path& folder : folders) {
    // Within a folder the desktops' own files outrank the plain one. For the desktops "ubuntu" and
    // "gnome" the order is ubuntu-mimeapps.list, gnome-mimeapps.list, mimeapps.list.
    for (const std::string& desktop : places.desktops) {
      if (auto keys = ReadKeyFile(folder / (desktop + "-mimeapps.list")))
        lists.push_back({std::move(*keys), true});
    }
    if (auto keys = ReadKeyFile(folder / "mimeapps.list"))
      lists.push_back({std::move(*keys), false});
  }
  return lists;
}

// The user's default application for `mimeType`: the first valid,
// installed entry among the defaults, then the associations.
std::optional<TSpreadsheetProgram> DefaultApplication(const TDesktopPlaces& places,
                                                      const std::string& mimeType) {
  const std::vector<TMimeappsList> lists = MimeappsLists(places);
  std::set<std::string> removed;
  std::set<std::string> tried;
  // An ID that failed once is skipped when a later list repeats it, which saves reading its files
  // again. `mustList` asks that the entry itself name the type: a cache can be out of date, and
  // LoadEntry may pick an entry of the same ID from an earlier folder than the cache's.
  const auto tryId = [&](const std::string& id,
                         bool mustList) -> std::optional<TSpreadsheetProgram> {
    if (removed.contains(id) || !tried.insert(id).second) return std::nullopt;
    const std::optional<TEntry> entry = LoadEntry(places, id);
    if (!entry || (mustList && !ListsType(entry->keys, mimeType))) return std::nullopt;
    return ProgramOfEntry(entry->file, entry->keys);
  };
  const auto list = [&](const TMimeappsList& file, const char* group) {
    return SplitList(Value(file.keys, group, mimeType));
  };
  // A file's removals are recorded after its own defaults are tried, so they bind the less
  // important files that follow, not the file itself.
  for (const TMimeappsList& file : lists) {
    for (const std::string& id : list(file, "Default Applications"))
      if (auto found = tryId(id, false)) return found;
    if (file.desktopSpecific) continue;
    for (const std::string& id : list(file, "Removed Associations")) removed.insert(id);
  }
  // The associations start afresh: a removal in a less important file must not block an
  // association added in a more important one.
  removed.clear();
  tried.clear();
  for (const TMimeappsList& file : lists) {
    if (file.desktopSpecific) continue;
    for (const std::string& id : list(file, "Added Associations"))
      if (auto found = tryId(id, false)) return found;
    for (const std::string& id : list(file, "Removed Associations")) removed.insert(id);
  }
  // By now `removed` holds the removals of all the plain lists, so a cache cannot bring back an
  // application the user took off the type.
  for (const fs::path& folder : ApplicationFolders(places)) {
    for (const std::string& id : AssociatedIn(folder, mimeType))
      if (auto found = tryId(id, true)) return found;
  }
  return std::nullopt;
}

// LibreOffice installed otherwise than as the default.
std::optional<TSpreadsheetProgram> LibreOffice(const TDesktopPlaces& places) {
  // A Snap's command can turn up here too, if its folder is on PATH; SnapOf then recognises it by
  // its path.
  for (const char* name : {"soffice", "libreoffice"}) {
    if (std::optional<std::string> program = FindOnPath(name))
      return TSpreadsheetProgram{*program, {"--calc", "-n", "%f"}, {}, {}, {}, {}};
  }
  // The Flatpak, deployed in the user's or the system's installation; its
  // sandbox reaches the rendition through the forwarded file.
  if (std::optional<std::string> flatpak = FindOnPath("flatpak")) {
    for (const std::string& installation : places.flatpakInstallations) {
      std::error_code error;
      // Finding flatpak does not mean that it has LibreOffice, hence the look for the deployed
      // files. An empty installation would make this path relative to the current folder.
      const fs::path deployed =
          fs::path(installation) / "app" / kFlatpakLibreOffice / "current" / "active" / "files";
      if (installation.empty() || !fs::is_directory(deployed, error)) continue;
      return TSpreadsheetProgram{*flatpak,
                                 {"run", "--file-forwarding", std::string(kFlatpakLibreOffice),
                                  "--calc", "-n", "@@", "%f", "@@"},
                                 {},
                                 {},
                                 {},
                                 {}};
    }
  }
  // With an empty snapBin this would be "/libreoffice", hence the test below.
  const std::string snap = places.snapBin + "/libreoffice";
  if (!places.snapBin.empty() && IsExecutableFile(snap))
    return TSpreadsheetProgram{snap, {"--calc", "-n", "%f"}, {}, {}, {}, {}};
  return std::nullopt;
}

// An absolute folder from `variable`, else `fallback`.
std::string BaseFolder(const char* variable, const std::string& fallback) {
  // A relative value counts as unset, as the XDG base directory specification asks. An empty
  // result means that there is no such folder, and the code using it here passes over it.
  const char* value = std::getenv(variable);
  return value != nullptr && value[0] == '/' ? value : fallback;
}

// The non-empty items of `list`.
std::vector<std::string> SplitAt(std::string_view list, char separator) {
  std::vector<std::string> items;
  for (std::size_t start = 0; start <= list.size();) {
    std::size_t end = list.find(separator, start);
    if (end == std::string_view::npos) end = list.size();
    if (end > start) items.emplace_back(list.substr(start, end - start));
    start = end + 1;
  }
  return items;
}

// The absolute folders of the list in `variable`, else `fallback`.
std::vector<std::string> BaseFolders(const char* variable, std::string_view fallback) {
  const char* value = std::getenv(variable);
  std::vector<std::string> folders = SplitAt(value != nullptr ? value : "", ':');
  // SplitAt gives no empty items, so front() is valid. If no absolute folder remains, the fallback
  // applies as for an unset variable.
  std::erase_if(folders, [](const std::string& folder) { return folder.front() != '/'; });
  return folders.empty() ? SplitAt(fallback, ':') : folders;
}

// The Snap whose command `found` starts (see TSpreadsheetProgram::snap).
std::string SnapOf(const TSpreadsheetProgram& found, const std::string& snapBin) {
  if (snapBin.empty()) return std::string();
  const std::string prefix = snapBin + "/";
  // The size test comes first, so that arg[prefix.size()] exists. As that character is not a dot,
  // the Snap's name cut out below cannot be empty.
  const auto isSnapCommand = [&](const std::string& arg) {
    return arg.size() > prefix.size() && arg.starts_with(prefix) &&
           arg.find('/', prefix.size()) == std::string::npos && arg[prefix.size()] != '.';
  };
  std::string command = isSnapCommand(found.program) ? found.program : std::string();
  // env runs its first argument that is not a NAME=value setting: {"A=1",
  // "/snap/bin/libreoffice.calc", "%U"} leads to the Snap "libreoffice".
  if (command.empty() && found.program.ends_with("/env")) {
    const auto it = std::find_if(found.args.begin(), found.args.end(), [](const std::string& arg) {
      return arg.find('=') == std::string::npos;
    });
    if (it != found.args.end() && isSnapCommand(*it)) command = *it;
  }
  if (command.empty()) return std::string();
  const std::string name = command.substr(prefix.size());
  return name.substr(0, name.find('.'));  // "<snap>.<app>", or the Snap's own app
}

}  // namespace

// Reads leniently: lines that fit no form, and pairs before the first group, are passed over. A
// repeated group is merged, and the last value of a repeated key stays. Values keep their escapes,
// for UnescapeString to read. A translated key such as Name[de] is stored under that full name, so
// looking up "Name" gives the untranslated value.
TKeyFile ParseKeyFile(std::string_view text) {
  TKeyFile file;
  std::map<std::string, std::string>* group = nullptr;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    // Trim does not remove a carriage return, so the one in a CRLF line ending goes first.
    if (line.ends_with('\r')) line.remove_suffix(1);
    line = Trim(line);
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[' && line.back() == ']') {
      group = &file[std::string(line.substr(1, line.size() - 2))];
      continue;
    }
    const std::size_t equals = line.find('=');
    if (group == nullptr || equals == std::string_view::npos) continue;
    const std::string_view key = Trim(line.substr(0, equals));
    if (!key.empty()) (*group)[std::string(key)] = Trim(line.substr(equals + 1));
  }
  return file;
}

// Blank items are dropped, so a closing ';' adds nothing: "a; b;" gives "a" and "b".
std::vector<std::string> SplitList(std::string_view value) {
  std::vector<std::string> items;
  for (std::size_t start = 0; start < value.size();) {
    std::size_t end = value.find(';', start);
    if (end == std::string_view::npos) end = value.size();
    const std::string_view item = Trim(value.substr(start, end - start));
    if (!item.empty()) items.emplace_back(item);
    start = end + 1;
  }
  return items;
}

// Works in two rounds, string escapes first and quoting second. An empty command, an open quote, a
// trailing backslash or an unquoted reserved character gives nothing. Quoted and plain parts that
// touch form one argument: a"b c"d becomes "ab cd".
std::optional<std::vector<std::string>> SplitExec(std::string_view value) {
  const std::string text = UnescapeString(value);
  constexpr std::string_view kReserved = "'><~|&;$*?#()`";
  constexpr std::string_view kEscapedInQuotes = "\"`$\\";
  std::vector<std::string> args;
  std::string arg;
  // Kept apart from whether `arg` is empty, so that a quoted "" still yields an empty argument.
  bool inArg = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == ' ' || c == '\t' || c == '\n') {
      if (inArg) args.push_back(std::move(arg));
      // A moved-from string has an unspecified value, so it is cleared before reuse.
      arg.clear();
      inArg = false;
    } else if (c == '"') {
      inArg = true;
      for (++i;; ++i) {
        if (i >= text.size()) return std::nullopt;  // unterminated
        if (text[i] == '"') break;
        // Before other characters a backslash stands for itself. Skipping it here sends the
        // escaped character straight to the append below, so an escaped quote does not end the
        // argument's quoting.
        if (text[i] == '\\' && i + 1 < text.size() &&
            kEscapedInQuotes.find(text[i + 1]) != std::string_view::npos)
          ++i;
        arg += text[i];
      }
    } else if (c == '\\') {
      if (++i == text.size()) return std::nullopt;
      arg += text[i];
      inArg = true;
    } else if (kReserved.find(c) != std::string_view::npos) {
      return std::nullopt;  // shell syntax, which no shell will read here
    } else {
      arg += c;
      inArg = true;
    }
  }
  if (inArg) args.push_back(std::move(arg));
  if (args.empty()) return std::nullopt;
  return args;
}

// A '%' must be followed by a known code, so "100%" is refused and "100%%" accepted. Stepping by
// two keeps the second sign of "%%" from being read as the start of another code.
bool FieldCodesValid(const std::vector<std::string>& args) {
  for (const std::string& arg : args) {
    for (std::size_t at = arg.find('%'); at != std::string::npos; at = arg.find('%', at + 2)) {
      if (at + 1 == arg.size() ||
          std::string_view("fFuUick%dDnNvm").find(arg[at + 1]) == std::string_view::npos)
        return false;
    }
  }
  return true;
}

// Values are put in whole and not read again: with "/tmp/a b.xlsx", "--open=%f" gives the single
// argument "--open=/tmp/a b.xlsx", and a '%' in the file's name is not taken as a code.
std::vector<std::string> TSpreadsheetProgram::Arguments(const std::string& file) const {
  std::vector<std::string> expanded;
  bool fileGiven = false;
  for (const std::string& arg : args) {
    // A lone %i becomes two arguments, or none without an icon, whereas the loop below makes
    // exactly one of each argument.
    if (arg == "%i") {
      if (!icon.empty()) expanded.insert(expanded.end(), {"--icon", icon});
      continue;
    }
    // Dropped whole, as expanding it below would leave an empty argument. Within a longer argument
    // such a code just vanishes: no case below adds text for it.
    if (arg.size() == 2 && arg[0] == '%' && IsDeprecatedCode(arg[1])) continue;
    std::string out;
    for (std::size_t i = 0; i < arg.size(); ++i) {
      if (arg[i] != '%' || i + 1 == arg.size()) {
        out += arg[i];
        continue;
      }
      const char code = arg[++i];
      if (code == 'f' || code == 'F')
        out += file;
      else if (code == 'u' || code == 'U')
        out += FileUrl(file);
      else if (code == 'c')
        out += name;
      else if (code == 'k')
        out += entryFile;
      else if (code == 'i')
        out += icon;
      else if (code == '%')
        out += '%';
      fileGiven = fileGiven || IsFileCode(code);
    }
    expanded.push_back(std::move(out));
  }
  // A command without a file code still has to be given the file, which then goes last.
  if (!fileGiven) expanded.push_back(file);
  return expanded;
}

TDesktopPlaces TDesktopPlaces::FromEnvironment() {
  const std::string home = HomeFolder();
  TDesktopPlaces places;
  // Without a home the fallback stays empty, instead of naming a "/.config" in the root.
  places.configHome = BaseFolder("XDG_CONFIG_HOME", home.empty() ? "" : home + "/.config");
  places.configDirs = BaseFolders("XDG_CONFIG_DIRS", "/etc/xdg");
  places.dataHome = BaseFolder("XDG_DATA_HOME", home.empty() ? "" : home + "/.local/share");
  places.dataDirs = BaseFolders("XDG_DATA_DIRS", "/usr/local/share:/usr/share");
  // Lower-cased to fit the names of the desktop-specific lists: "GNOME" is looked for as
  // gnome-mimeapps.list.
  if (const char* desktops = std::getenv("XDG_CURRENT_DESKTOP"))
    places.desktops = SplitAt(platform::AsciiLower(desktops), ':');
  if (!places.dataHome.empty()) places.flatpakInstallations.push_back(places.dataHome + "/flatpak");
  places.flatpakInstallations.push_back("/var/lib/flatpak");
  places.snapBin = "/snap/bin";
  return places;
}

std::optional<TSpreadsheetProgram> FindSpreadsheetProgram(const TDesktopPlaces& places) {
  std::optional<TSpreadsheetProgram> found = DefaultApplication(places, std::string(kXlsxMimeType));
  if (!found) found = LibreOffice(places);
  // Set whichever way the program was found, since a default application may be a Snap too.
  // RenditionFolder takes such a name to choose a folder the Snap may read; an empty one stands
  // for no Snap.
  if (found) found->snap = SnapOf(*found, places.snapBin);
  return found;
}

}  // namespace calc
