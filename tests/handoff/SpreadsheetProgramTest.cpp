// Which spreadsheet program the Linux hand-off starts, and how: the key
// file and Exec readers, then a stand-in desktop (private XDG folders with
// desktop entries and mimeapps.list files) whose programs record how they
// were started.
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <thread>

#include "handoff/HandOff.h"
#include "ScopedEnv.h"
#include "calc/Rendition.h"
#include "calc/SpreadsheetProgram.h"
#include "excels/Excels.h"
#include "platform/Errors.h"
#include "platform/automation/Launch.h"

namespace {

namespace fs = std::filesystem;
using calc::TDesktopPlaces;
using calc::TSpreadsheetProgram;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::MatchesRegex;
using Args = std::vector<std::string>;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

Args SplitAtNul(const std::string& text) {
  Args parts;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\0', start)) != std::string::npos; start = end + 1)
    parts.push_back(text.substr(start, end - start));
  return parts;
}

// ---- key files ----

TEST(KeyFile, ReadsGroupsAndKeysAsWritten) {
  const calc::TKeyFile file = calc::ParseKeyFile(
      "# comment\n"
      "key=before any group\n"
      "[Default Applications]\r\n"
      "application/x-a = a.desktop;b.desktop;\r\n"
      "  application/x-b=b.desktop\n"
      "no equals sign\n"
      "\n"
      "[Added Associations]\n"
      "application/x-a=c.desktop;\n"
      "[Default Applications]\n"
      "application/x-a=d.desktop;\n"
      "Name[de]=Tabelle\n"
      "Exec=x \"a b\" \\\\s=\n");
  ASSERT_EQ(file.size(), 2u);
  EXPECT_THAT(file.at("Default Applications"),
              ElementsAre(std::pair("Exec", "x \"a b\" \\\\s="), std::pair("Name[de]", "Tabelle"),
                          std::pair("application/x-a", "d.desktop;"),
                          std::pair("application/x-b", "b.desktop")));
  EXPECT_THAT(file.at("Added Associations"),
              ElementsAre(std::pair("application/x-a", "c.desktop;")));
}

TEST(KeyFile, ListsDropEmptyItems) {
  const struct {
    const char* value;
    Args items;
  } cases[] = {{"", {}},
               {"a.desktop", {"a.desktop"}},
               {"a.desktop;b.desktop;", {"a.desktop", "b.desktop"}},
               {";;a.desktop; ;b.desktop", {"a.desktop", "b.desktop"}}};
  for (const auto& c : cases) EXPECT_EQ(calc::SplitList(c.value), c.items) << c.value;
}

// ---- Exec lines ----

TEST(ExecLine, SplitsAsTheDesktopEntryQuotingRulesSay) {
  const struct {
    const char* value;  // as written in the file
    std::optional<Args> args;
  } cases[] = {
      {"gnumeric %U", Args{"gnumeric", "%U"}},
      {"  a\t b  ", Args{"a", "b"}},
      {"\"/opt/my app/run\" --x", Args{"/opt/my app/run", "--x"}},
      {R"(sh -c "echo \"\$HOME\" \`id\`")", Args{"sh", "-c", "echo \"$HOME\" `id`"}},
      {R"(a "back\\\\slash")", Args{"a", "back\\slash"}},  // \\ twice: string, then quoting
      {R"(a\sb "c\sd")", Args{"a", "b", "c d"}},           // \s: a space, before the quoting
      {R"(a "x"y)", Args{"a", "xy"}},
      {R"(a "")", Args{"a", ""}},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"a \"unterminated", std::nullopt},
      {"a | b", std::nullopt},
      {"a; rm x", std::nullopt},
      {"a $HOME", std::nullopt},
      {"a 'single'", std::nullopt},
      {"a >out", std::nullopt},
      {"a *.xlsx", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(calc::SplitExec(c.value), c.args) << c.value;
}

TEST(ExecLine, FieldCodesExpandForTheFile) {
  const std::string file = "/run/x/sheet 1%.xlsx";
  const std::string url = "file:///run/x/sheet%201%25.xlsx";
  const struct {
    Args args;
    Args expanded;
  } cases[] = {
      {{"%f"}, {file}},
      {{"%F"}, {file}},
      {{"%u"}, {url}},
      {{"%U"}, {url}},
      {{"--file=%f", "100%%"}, {"--file=" + file, "100%"}},
      {{"%i", "%c", "%k", "%f"}, {"--icon", "sheet-icon", "Sheets", "/apps/s.desktop", file}},
      {{"-a", "%d", "%D", "%n", "%N", "%v", "%m", "%f"}, {"-a", file}},
      {{"--new-window"}, {"--new-window", file}},  // no file code: appended
      {{}, {file}},
  };
  for (const auto& c : cases) {
    const TSpreadsheetProgram program{"/bin/x",          c.args, "Sheets", "sheet-icon",
                                      "/apps/s.desktop", ""};
    EXPECT_TRUE(calc::FieldCodesValid(c.args));
    EXPECT_EQ(program.Arguments(file), c.expanded) << testing::PrintToString(c.args);
  }
  const TSpreadsheetProgram noIcon{"/bin/x", {"%i", "%f"}, "", "", "", ""};
  EXPECT_EQ(noIcon.Arguments("/f"), Args{"/f"}) << "%i gives nothing without an icon";
  for (const Args& invalid : {Args{"%x"}, Args{"a%"}, Args{"%f", "%z"}})
    EXPECT_FALSE(calc::FieldCodesValid(invalid)) << testing::PrintToString(invalid);
}

// ---- the environment ----

TEST(DesktopPlaces, ComeFromTheXdgVariablesOrTheirDefaults) {
  const struct {
    std::optional<std::string> configHome, configDirs, dataHome, dataDirs, desktop;
    TDesktopPlaces places;
  } cases[] = {
      {"/c",
       "/etc/a:relative::/etc/b",
       "/d",
       "/s1:/s2/",
       "GNOME:ubuntu",
       {"/c",
        {"/etc/a", "/etc/b"},
        "/d",
        {"/s1", "/s2/"},
        {"gnome", "ubuntu"},
        {"/d/flatpak", "/var/lib/flatpak"},
        "/snap/bin"}},
      {std::nullopt,
       std::nullopt,
       std::nullopt,
       std::nullopt,
       std::nullopt,
       {"/home/u/.config",
        {"/etc/xdg"},
        "/home/u/.local/share",
        {"/usr/local/share", "/usr/share"},
        {},
        {"/home/u/.local/share/flatpak", "/var/lib/flatpak"},
        "/snap/bin"}},
      {"relative",
       "",
       "",
       "relative",
       "",
       {"/home/u/.config",
        {"/etc/xdg"},
        "/home/u/.local/share",
        {"/usr/local/share", "/usr/share"},
        {},
        {"/home/u/.local/share/flatpak", "/var/lib/flatpak"},
        "/snap/bin"}},
  };
  for (const auto& c : cases) {
    ScopedEnv home("HOME", "/home/u");
    ScopedEnv configHome("XDG_CONFIG_HOME", c.configHome),
        configDirs("XDG_CONFIG_DIRS", c.configDirs), dataHome("XDG_DATA_HOME", c.dataHome),
        dataDirs("XDG_DATA_DIRS", c.dataDirs), desktop("XDG_CURRENT_DESKTOP", c.desktop);
    const TDesktopPlaces places = TDesktopPlaces::FromEnvironment();
    SCOPED_TRACE(c.configHome.value_or("unset"));
    EXPECT_EQ(places.configHome, c.places.configHome);
    EXPECT_EQ(places.configDirs, c.places.configDirs);
    EXPECT_EQ(places.dataHome, c.places.dataHome);
    EXPECT_EQ(places.dataDirs, c.places.dataDirs);
    EXPECT_EQ(places.desktops, c.places.desktops);
    EXPECT_EQ(places.flatpakInstallations, c.places.flatpakInstallations);
    EXPECT_EQ(places.snapBin, c.places.snapBin);
  }
}

// ---- a stand-in desktop ----

class StandInDesktop : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/desktop-XXXXXX";
    dir_ = ::mkdtemp(pattern);
    for (const char* sub :
         {"bin", "record", "runtime", "tmp", "config", "etc-xdg", "data", "share"})
      fs::create_directory(dir_ / sub);
    fs::permissions(dir_ / "runtime", fs::perms::owner_all);
    const std::pair<const char*, std::string> env[] = {
        {"PATH", (dir_ / "bin").string()},
        {"XDG_RUNTIME_DIR", (dir_ / "runtime").string()},
        {"XDG_CONFIG_HOME", (dir_ / "config").string()},
        {"XDG_CONFIG_DIRS", (dir_ / "etc-xdg").string()},
        {"XDG_DATA_HOME", (dir_ / "data").string()},
        {"XDG_DATA_DIRS", (dir_ / "share").string()},
        {"TMPDIR", (dir_ / "tmp").string()},
    };
    for (const auto& [name, value] : env)
      env_.emplace_back(std::make_unique<ScopedEnv>(name, value));
    env_.emplace_back(std::make_unique<ScopedEnv>("XDG_CURRENT_DESKTOP", std::nullopt));
  }
  void TearDown() override {
    env_.clear();
    fs::remove_all(dir_);
  }

  // The places of this desktop; the Snap's folder is one of the test's.
  TDesktopPlaces Places() const {
    TDesktopPlaces places = TDesktopPlaces::FromEnvironment();
    places.snapBin = (dir_ / "snap-bin").string();
    return places;
  }

  // A program that records its arguments as record/<name>.
  fs::path InstallRecorder(const fs::path& program, const std::string& name) {
    const std::string record = (dir_ / "record" / name).string();
    WriteFile(program,
              "#!/bin/sh\n"
              "PATH=/usr/bin:/bin\n"
              "printf '%s\\0' \"$@\" > '" +
                  record +
                  ".part'\n"
                  "mv '" +
                  record + ".part' '" + record + "'\n");
    fs::permissions(program, fs::perms::owner_all);
    return program;
  }
  fs::path InstallRecorder(const std::string& name) {
    return InstallRecorder(dir_ / "bin" / name, name);
  }

  // Waits for the program `name` to have recorded its arguments.
  Args Recorded(const std::string& name) const {
    const fs::path record = dir_ / "record" / name;
    for (int i = 0; i < 200 && !fs::exists(record); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return SplitAtNul(ReadFile(record));
  }

  // A desktop entry of an application in `folder` (an applications folder).
  void AddEntry(const fs::path& folder, const std::string& file, const std::string& exec,
                const std::string& more = "MimeType=" + std::string(calc::kXlsxMimeType) + ";\n") {
    WriteFile(folder / file,
              "[Desktop Entry]\nType=Application\nName=" + file + "\nExec=" + exec + "\n" + more);
  }
  fs::path UserApps() const { return dir_ / "data" / "applications"; }
  fs::path SystemApps() const { return dir_ / "share" / "applications"; }

  void SetDefault(const fs::path& list, const std::string& ids) {
    WriteFile(list,
              "[Default Applications]\n" + std::string(calc::kXlsxMimeType) + "=" + ids + "\n");
  }

  // A complete worksheet file.
  std::string Worksheet() const {
    const fs::path path = dir_ / "Demo.XLS";
    excels::TXlsFile xls;
    xls.Open(path.string());
    xls.WriteString(1, 1, excels::taLeftJustify, "handed over");
    xls.Close();
    return path.string();
  }

  std::string HandOffError() {
    try {
      OpenInSpreadsheet(Worksheet());
      return "";
    } catch (const platform::automation::EOleError& e) {
      return e.what();
    }
  }

  // The entry file whose program `FindSpreadsheetProgram` chose.
  std::string Chosen() const {
    const std::optional<TSpreadsheetProgram> found = calc::FindSpreadsheetProgram(Places());
    return found ? fs::path(found->entryFile).filename().string() + " " + found->program : "none";
  }

  fs::path dir_;
  std::vector<std::unique_ptr<ScopedEnv>> env_;
};

// How each kind of program is started on the rendition, through the whole
// hand-off.
TEST_F(StandInDesktop, EachProgramIsStartedOnTheRenditionAsItsCommandLineSays) {
  const std::string rendition =
      (dir_ / "runtime" / "xlsdemo").string() + "/sheet-......-[0-9]+\\.xlsx";
  const std::string url = "file://" + rendition;
  const struct {
    const char* name;
    std::string exec;  // the default's Exec, or none
    Args pattern;      // the recorded arguments, as regular expressions
  } cases[] = {
      {"libreoffice", "libreoffice --calc %U", {"--calc", "-n", url}},
      {"soffice", "soffice %U", {"-n", url}},
      {"libreoffice", "libreoffice --calc", {"--calc", "-n", rendition}},
      {"gnumeric", "gnumeric %f", {rendition}},
      {"gnumeric", "gnumeric --new %F", {"--new", rendition}},
      {"onlyoffice", "onlyoffice --new:cell %u", {"--new:cell", url}},
      {"calligrasheets", "calligrasheets %U", {url}},
      {"sheets",
       "\"sheets\" --title=%c %i --open=%f",
       {"--title=default.desktop", "--open=" + rendition}},
      {"flatpak",
       "flatpak run --command=libreoffice --file-forwarding org.libreoffice.LibreOffice --calc @@u "
       "%U @@",
       {"run", "--command=libreoffice", "--file-forwarding", "org.libreoffice.LibreOffice",
        "--calc", "-n", "@@u", url, "@@"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.exec);
    fs::remove_all(dir_ / "record");
    fs::create_directory(dir_ / "record");
    InstallRecorder(c.name);
    AddEntry(UserApps(), "default.desktop", c.exec);
    SetDefault(dir_ / "config" / "mimeapps.list", "default.desktop");

    ASSERT_EQ(HandOffError(), "");
    const Args args = Recorded(c.name);
    ASSERT_EQ(args.size(), c.pattern.size()) << testing::PrintToString(args);
    for (std::size_t i = 0; i < args.size(); ++i) EXPECT_THAT(args[i], MatchesRegex(c.pattern[i]));
    fs::remove(dir_ / "bin" / c.name);
  }
}

// LibreOffice where no default application is set or installed.
TEST_F(StandInDesktop, WithoutADefaultLibreOfficeIsFoundWhereverItIsInstalled) {
  const std::string rendition = (dir_ / "runtime" / "xlsdemo").string() + "/sheet-abcdef\\.xlsx";
  const fs::path flatpakApp =
      dir_ / "data/flatpak/app/org.libreoffice.LibreOffice/current/active/files";
  const fs::path systemFlatpak = dir_ / "var-lib-flatpak";
  const fs::path systemApp = systemFlatpak / "app/org.libreoffice.LibreOffice/current/active/files";
  const struct {
    const char* name;
    std::vector<fs::path> programs;  // installed
    std::vector<fs::path> folders;   // made
    std::string program;             // started, else none
    Args args;
  } cases[] = {
      {"soffice on PATH", {"bin/soffice"}, {}, "bin/soffice", {"--calc", "-n", rendition}},
      {"libreoffice on PATH",
       {"bin/libreoffice"},
       {},
       "bin/libreoffice",
       {"--calc", "-n", rendition}},
      {"soffice before the Flatpak",
       {"bin/soffice", "bin/flatpak"},
       {flatpakApp},
       "bin/soffice",
       {"--calc", "-n", rendition}},
      {"the user's Flatpak",
       {"bin/flatpak"},
       {flatpakApp},
       "bin/flatpak",
       {"run", "--file-forwarding", "org.libreoffice.LibreOffice", "--calc", "-n", "@@", rendition,
        "@@"}},
      {"the system's Flatpak",
       {"bin/flatpak"},
       {systemApp},
       "bin/flatpak",
       {"run", "--file-forwarding", "org.libreoffice.LibreOffice", "--calc", "-n", "@@", rendition,
        "@@"}},
      {"flatpak without LibreOffice", {"bin/flatpak"}, {dir_ / "data/flatpak/app"}, "", {}},
      {"LibreOffice's Flatpak without flatpak", {}, {flatpakApp}, "", {}},
      {"the Snap",
       {"snap-bin/libreoffice"},
       {},
       "snap-bin/libreoffice",
       {"--calc", "-n", rendition}},
      {"nothing", {}, {}, "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* sub : {"bin", "snap-bin", "data/flatpak", "var-lib-flatpak", "record"}) {
      fs::remove_all(dir_ / sub);
      fs::create_directories(dir_ / sub);
    }
    for (const fs::path& program : c.programs) InstallRecorder(dir_ / program, "started");
    for (const fs::path& folder : c.folders) fs::create_directories(folder);
    TDesktopPlaces places = Places();
    places.flatpakInstallations.back() = systemFlatpak.string();

    const std::optional<TSpreadsheetProgram> found = calc::FindSpreadsheetProgram(places);
    if (c.program.empty()) {
      EXPECT_FALSE(found) << found->program;
      continue;
    }
    ASSERT_TRUE(found);
    EXPECT_EQ(found->program, (dir_ / c.program).string());
    // Started as the hand-off starts it.
    const std::string file = (dir_ / "runtime" / "xlsdemo" / "sheet-abcdef.xlsx").string();
    ASSERT_EQ(platform::automation::LaunchDetached(found->program, found->Arguments(file)), 0);
    const Args args = Recorded("started");
    ASSERT_EQ(args.size(), c.args.size()) << testing::PrintToString(args);
    for (std::size_t i = 0; i < args.size(); ++i) EXPECT_THAT(args[i], MatchesRegex(c.args[i]));
  }
}

// A Snap's program reads neither the runtime folder nor the host's /tmp:
// its rendition goes into a private folder in the Snap's own folder of
// the home, kept there as privately.
TEST_F(StandInDesktop, ASnapsProgramGetsItsRenditionInTheSnapsFolder) {
  const fs::path home = dir_ / "home";
  fs::create_directory(home);
  ScopedEnv homeEnv("HOME", home.string());
  const std::string snapBin = (dir_ / "snap-bin").string();
  const struct {
    std::string exec;     // the default's, or none: LibreOffice's Snap
    const char* program;  // installed
    std::string snap;
  } cases[] = {
      {"", "snap-bin/libreoffice", "libreoffice"},
      {snapBin + "/libreoffice.calc %U", "snap-bin/libreoffice.calc", "libreoffice"},
      {"env BAMF_DESKTOP_FILE_HINT=/var/lib/snapd/desktop/applications/gnumeric_gnumeric.desktop " +
           snapBin + "/gnumeric %F",
       "snap-bin/gnumeric", "gnumeric"},
      {"gnumeric %f", "bin/gnumeric", ""},
  };
  InstallRecorder("env");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    fs::remove(dir_ / "config" / "mimeapps.list");
    if (!c.exec.empty()) {
      AddEntry(UserApps(), "default.desktop", c.exec);
      SetDefault(dir_ / "config" / "mimeapps.list", "default.desktop");
    }
    InstallRecorder(dir_ / c.program, "started");
    const std::optional<TSpreadsheetProgram> found = calc::FindSpreadsheetProgram(Places());
    ASSERT_TRUE(found);
    EXPECT_EQ(found->snap, c.snap);
    fs::remove(dir_ / c.program);
  }

  const excels::TSheet sheet = calc::ReadForShowing(Worksheet());
  const std::string rendition = calc::WriteRendition(sheet, "Demo.XLS", "libreoffice");
  const fs::path folder = home / "snap/libreoffice/common/xlsdemo";
  EXPECT_EQ(fs::path(rendition).parent_path(), folder);
  EXPECT_EQ(fs::status(folder).permissions(), fs::perms::owner_all);
  EXPECT_EQ(fs::status(rendition).permissions(), fs::perms::owner_read);
  EXPECT_EQ(ReadFile(rendition).substr(0, 4), "PK\x03\x04");

  // The same checks as elsewhere: a Snap's folder that others may write
  // (or, as root, one of someone else's) is not used.
  const fs::path common = home / "snap/gnumeric/common";
  fs::create_directories(common);
  fs::permissions(common, fs::perms::others_write, fs::perm_options::add);
  const fs::path theirs = home / "snap/other/common";
  fs::create_directories(theirs);
  const bool chowned = ::chown(theirs.c_str(), 4321, 4321) == 0;
  for (const char* snap : {"gnumeric", "other"}) {
    if (snap == std::string("other") && !chowned) continue;
    try {
      calc::WriteRendition(sheet, "Demo.XLS", snap);
      ADD_FAILURE() << snap;
    } catch (const platform::EFCreateError& e) {
      EXPECT_EQ(e.what(),
                "Cannot create file " + (home / "snap" / snap / "common/xlsdemo").string());
    }
  }
  EXPECT_FALSE(fs::exists(common / "xlsdemo"));
  EXPECT_FALSE(fs::exists(theirs / "xlsdemo"));

  // A home of someone else's (HOME kept by sudo) gets nothing made in it.
  const fs::path theirHome = dir_ / "their-home";
  fs::create_directory(theirHome);
  if (::chown(theirHome.c_str(), 4321, 4321) == 0) {
    ScopedEnv otherHome("HOME", theirHome.string());
    EXPECT_THROW(calc::WriteRendition(sheet, "Demo.XLS", "libreoffice"), platform::EFCreateError);
    EXPECT_TRUE(fs::is_empty(theirHome));
  }
}

TEST_F(StandInDesktop, NothingInstalledIsReportedWithWhatWasLookedFor) {
  AddEntry(SystemApps(), "gone.desktop", "not-installed %U");  // its program is missing
  SetDefault(dir_ / "config" / "mimeapps.list", "gone.desktop");
  EXPECT_EQ(HandOffError(),
            "No spreadsheet program was found (no default application for spreadsheets, "
            "and LibreOffice is not installed)");
  EXPECT_TRUE(!fs::exists(dir_ / "runtime" / "xlsdemo") ||
              fs::is_empty(dir_ / "runtime" / "xlsdemo"));
}

TEST_F(StandInDesktop, DefaultProgramThatCannotStartIsReported) {
  WriteFile(dir_ / "bin" / "broken", "#!/nonexistent/interpreter\n");
  fs::permissions(dir_ / "bin" / "broken", fs::perms::owner_all);
  AddEntry(SystemApps(), "broken.desktop", "broken %f");
  EXPECT_EQ(HandOffError(),
            "Cannot start " + (dir_ / "bin" / "broken").string() + ": No such file or directory");
}

// Which entry is the default, in the order of the mime-apps rules.
TEST_F(StandInDesktop, TheDefaultIsFoundInTheOrderOfTheMimeAppsRules) {
  for (const char* program : {"a", "b", "c", "d"}) InstallRecorder(program);
  const std::string a = (dir_ / "bin/a").string(), b = (dir_ / "bin/b").string(),
                    c = (dir_ / "bin/c").string(), d = (dir_ / "bin/d").string();
  const std::string type = std::string(calc::kXlsxMimeType);
  const std::string other = "MimeType=text/plain;\n";
  struct TFile {
    fs::path path;  // under the test's folder
    std::string text;
  };
  const struct {
    const char* name;
    std::vector<TFile> files;
    const char* desktop;  // XDG_CURRENT_DESKTOP
    std::string chosen;
  } cases[] = {
      {"the user's default",
       {{"config/mimeapps.list", "[Default Applications]\n" + type + "=b.desktop;\n"},
        {"share/applications/mimeapps.list", "[Default Applications]\n" + type + "=c.desktop\n"}},
       nullptr,
       "b.desktop " + b},
      {"a default not installed is passed over",
       {{"config/mimeapps.list",
         "[Default Applications]\n" + type + "=gone.desktop;nop.desktop;c.desktop\n"},
        {"data/applications/nop.desktop", "[Desktop Entry]\nType=Application\nExec=missing %f\n"}},
       nullptr,
       "c.desktop " + c},
      {"the desktop's own list first",
       {{"config/mimeapps.list", "[Default Applications]\n" + type + "=b.desktop\n"},
        {"config/kde-mimeapps.list", "[Default Applications]\n" + type + "=c.desktop\n"}},
       "X-Test:KDE",
       "c.desktop " + c},
      {"the system's default when the user has none",
       {{"config/mimeapps.list", "[Added Associations]\n" + type + "=b.desktop\n"},
        {"etc-xdg/mimeapps.list", "[Default Applications]\n" + type + "=c.desktop\n"}},
       nullptr,
       "c.desktop " + c},
      {"a default need not list the type",
       {{"config/mimeapps.list", "[Default Applications]\n" + type + "=d.desktop\n"}},
       nullptr,
       "d.desktop " + d},
      {"added associations before the entries' own",
       {{"config/mimeapps.list", "[Added Associations]\n" + type + "=c.desktop\n"}},
       nullptr,
       "c.desktop " + c},
      {"removed associations are passed over",
       {{"config/mimeapps.list", "[Removed Associations]\n" + type + "=a.desktop\n"}},
       nullptr,
       "b.desktop " + b},
      {"the user's entries before the system's",
       {{"data/applications/c.desktop",
         "[Desktop Entry]\nType=Application\nExec=c\nMimeType=" + type}},
       nullptr,
       "c.desktop " + c},
      {"the user's entry shadows the system's of that name",
       {{"data/applications/a.desktop",
         "[Desktop Entry]\nType=Application\nExec=d\nMimeType=" + type}},
       nullptr,
       "a.desktop " + d},
      {"a shadowing entry that drops the type",
       {{"data/applications/a.desktop", "[Desktop Entry]\nType=Application\nExec=a\n" + other}},
       nullptr,
       "b.desktop " + b},
      {"mimeinfo.cache orders a folder",
       {{"share/applications/mimeinfo.cache", "[MIME Cache]\n" + type + "=b.desktop;a.desktop;\n"}},
       nullptr,
       "b.desktop " + b},
      {"a stale cache entry is passed over",
       {{"share/applications/mimeinfo.cache", "[MIME Cache]\n" + type + "=d.desktop;b.desktop;\n"}},
       nullptr,
       "b.desktop " + b},
      {"an entry in a subfolder is known by its prefixed name",
       {{"config/mimeapps.list", "[Default Applications]\n" + type + "=kde4-sub.desktop\n"},
        {"share/applications/kde4/sub.desktop", "[Desktop Entry]\nType=Application\nExec=c %U\n"}},
       nullptr,
       "sub.desktop " + c},
      {"hidden, TryExec missing, no application, shell syntax or a terminal's: not valid",
       {{"config/mimeapps.list",
         "[Default Applications]\n" + type +
             "=h.desktop;t.desktop;l.desktop;s.desktop;term.desktop;..-x.desktop;c.desktop\n"},
        {"data/applications/term.desktop",
         "[Desktop Entry]\nType=Application\nExec=b\nTerminal=true\n"},
        {"data/x.desktop", "[Desktop Entry]\nType=Application\nExec=b\n"},
        {"data/applications/h.desktop", "[Desktop Entry]\nType=Application\nExec=b\nHidden=true\n"},
        {"data/applications/t.desktop",
         "[Desktop Entry]\nType=Application\nExec=b\nTryExec=gone\n"},
        {"data/applications/l.desktop", "[Desktop Entry]\nType=Link\nExec=b\n"},
        {"data/applications/s.desktop", "[Desktop Entry]\nType=Application\nExec=b | c\n"}},
       nullptr,
       "c.desktop " + c},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    for (const char* sub : {"config", "etc-xdg", "data", "share"}) {
      fs::remove_all(dir_ / sub);
      fs::create_directory(dir_ / sub);
    }
    // The system's entries: a and b list the type, c does not (unless
    // associated), d lists another type.
    AddEntry(SystemApps(), "a.desktop", "a %f");
    AddEntry(SystemApps(), "b.desktop", "b %f");
    AddEntry(SystemApps(), "c.desktop", "c %f", other);
    AddEntry(SystemApps(), "d.desktop", "d %f", other);
    for (const TFile& file : test.files) WriteFile(dir_ / file.path, file.text);
    ScopedEnv desktop("XDG_CURRENT_DESKTOP",
                      test.desktop ? std::optional<std::string>(test.desktop) : std::nullopt);
    EXPECT_EQ(Chosen(), test.chosen);
  }
}

// The real Gnumeric as the user's default: its entry is Debian's, the
// program a stand-in that has Gnumeric's converter read what it was given.
TEST_F(StandInDesktop, GnumericAsTheDefaultShowsTheCellsFormatsAndWidths) {
  const fs::path entry = "/usr/share/applications/gnumeric.desktop";
  if (!fs::exists(entry) || !fs::exists("/usr/bin/ssconvert"))
    GTEST_SKIP() << "Gnumeric is not installed";
  ScopedEnv dataDirs("XDG_DATA_DIRS", "/usr/share");
  SetDefault(dir_ / "config" / "mimeapps.list", "gnumeric.desktop");
  const std::string record = (dir_ / "record").string();
  WriteFile(dir_ / "bin" / "gnumeric",
            "#!/bin/sh\n"
            "PATH=/usr/bin:/bin\n"
            "cd '" +
                record +
                "'\n"
                "ssconvert -T Gnumeric_stf:stf_assistant -O \"format=preserve separator=,\" \"$1\" "
                "sheet.csv 2> csv.log\n"
                "ssconvert -T Gnumeric_XmlIO:sax \"$1\" sheet.gnumeric 2> xml.log\n"
                "gzip -dcf < sheet.gnumeric > sheet.xml\n"
                "printf '%s\\0' \"$@\" > args.part\n"
                "mv args.part args\n");
  fs::permissions(dir_ / "bin" / "gnumeric", fs::perms::owner_all);
  EXPECT_EQ(Chosen(), "gnumeric.desktop " + (dir_ / "bin" / "gnumeric").string());

  const fs::path file = dir_ / "Demo.XLS";
  excels::TXlsFile xls;
  xls.Open(file.string());
  xls.WriteString(1, 1, excels::taLeftJustify, "edInp");
  xls.WriteNumber(2, 1, 1234.5L);
  xls.WriteDate(3, 1, 45306.0);  // 2024-01-15
  xls.WriteString(4, 2, excels::taCenter, "Total");
  xls.WriteNumber(4, 3, -70000.0L);
  xls.WriteString(5, 1, excels::taLeftJustify, std::string("before\0after", 12));
  for (const auto& [column, width] : {std::pair(1, 20), std::pair(2, 12), std::pair(3, 9)})
    xls.SetColWidth(column, static_cast<std::uint8_t>(width));
  xls.Close();
  OpenInSpreadsheet(file.string());

  const Args args = Recorded("args");
  ASSERT_EQ(args.size(), 1u);
  EXPECT_THAT(args[0], MatchesRegex("file://" + (dir_ / "runtime/xlsdemo").string() +
                                    "/sheet-......-[0-9]+\\.xlsx"));
  const std::string csv = ReadFile(dir_ / "record" / "sheet.csv");
  EXPECT_THAT(csv, HasSubstr("edInp")) << ReadFile(dir_ / "record" / "csv.log");
  EXPECT_THAT(csv, HasSubstr("1 234.50"));
  EXPECT_THAT(csv, HasSubstr("2024/01/15"));
  EXPECT_THAT(csv, HasSubstr("Total,\"\u2212 70 000.00\""));  // Gnumeric's minus sign
  EXPECT_THAT(csv, testing::ContainsRegex("before[^,]*after"))
      << "the text was cut at its NUL byte";
  const std::string xml = ReadFile(dir_ / "record" / "sheet.xml");
  EXPECT_THAT(xml, HasSubstr("Format=\"# ### ##0.00\"")) << ReadFile(dir_ / "record" / "xml.log");
  EXPECT_THAT(xml, HasSubstr("Format=\"yyyy/mm/dd\""));
  EXPECT_THAT(xml, HasSubstr("HAlign=\"GNM_HALIGN_CENTER\""));
  EXPECT_THAT(xml, HasSubstr("HAlign=\"GNM_HALIGN_LEFT\""));
  EXPECT_THAT(xml, HasSubstr("HAlign=\"GNM_HALIGN_RIGHT\""));
  // The widths in points: the pixels Excel shows for 20, 12 and 9
  // characters (146, 90 and 69), at 0.75 points a pixel.
  EXPECT_THAT(xml, HasSubstr("<gnm:ColInfo No=\"0\" Unit=\"109.5\""));
  EXPECT_THAT(xml, HasSubstr("<gnm:ColInfo No=\"1\" Unit=\"67.5\""));
  EXPECT_THAT(xml, testing::ContainsRegex("<gnm:ColInfo No=\"2\" Unit=\"51\\.7[45]\""));
}

}  // namespace
