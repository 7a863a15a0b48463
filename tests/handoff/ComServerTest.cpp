// Windows: the hand-off through the system's own ProgID lookup, running
// object table and class activation, with the fake spreadsheet program
// registered as "Excel.Application" (the test's wine prefix is its own),
// and with nothing registered ("Excel not installed": our own
// application's part), or a registration left behind.
#include <windows.h>
#include <ole2.h>
#include <oleauto.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "excels/Excels.h"
#include "handoff/HandOff.h"

namespace {

namespace automation = platform::automation;
using testing::HasSubstr;

const char* const kClsid = "{6B0C2B5E-0D2F-4C5A-9B7E-3D1A2F4E5C60}";
const char* const kLocalClsid = "{6B0C2B5E-0D2F-4C5A-9B7E-3D1A2F4E5C61}";
const CLSID kFakeExcelClass = {
    0x6B0C2B5E, 0x0D2F, 0x4C5A, {0x9B, 0x7E, 0x3D, 0x1A, 0x2F, 0x4E, 0x5C, 0x60}};
const std::string kFile = "C:\\Data\\Demo.XLS";

bool SetDefaultValue(const std::string& key, const char* name, const std::string& value) {
  HKEY handle;
  if (RegCreateKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &handle,
                      nullptr) != ERROR_SUCCESS)
    return false;
  const LONG result =
      RegSetValueExA(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                     static_cast<DWORD>(value.size() + 1));
  RegCloseKey(handle);
  return result == ERROR_SUCCESS;
}

void Unregister() {
  RegDeleteTreeA(HKEY_CLASSES_ROOT, "Excel.Application");
  RegDeleteTreeA(HKEY_CLASSES_ROOT, (std::string("CLSID\\") + kClsid).c_str());
}

// A file in the test program's folder.
std::string Beside(const std::string& name) {
  char path[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string folder(path, length);
  return folder.substr(0, folder.find_last_of("\\/") + 1) + name;
}

std::string ServerPath() { return Beside("fake_excel_server.dll"); }

// The renditions in our own application's private folder: none while Excel
// takes the calls.
int Renditions() {
  PWSTR local = nullptr;
  if (FAILED(SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &local))) {
    CoTaskMemFree(local);
    return -1;
  }
  const std::wstring pattern = std::wstring(local) + L"\\xlsdemo\\sheet-*.xlsx";
  CoTaskMemFree(local);
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return 0;
  int count = 0;
  do ++count;
  while (FindNextFileW(search, &found));
  FindClose(search);
  return count;
}

// Removes the renditions (read-only) that a test made.
void RemoveRenditions() {
  PWSTR local = nullptr;
  if (FAILED(SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &local))) {
    CoTaskMemFree(local);
    return;
  }
  const std::wstring folder = std::wstring(local) + L"\\xlsdemo\\";
  CoTaskMemFree(local);
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW((folder + L"sheet-*.xlsx").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    const std::wstring path = folder + found.cFileName;
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(path.c_str());
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

// A worksheet file of one text cell in the temporary folder, as Excel's
// File Block settings refuse it: its path.
std::string BlockedFile() {
  char folder[MAX_PATH];
  if (GetTempPathA(MAX_PATH, folder) == 0) return "";
  const std::string file = std::string(folder) + "Demo.XLS";
  excels::TXlsFile xls;
  xls.Open(file);
  xls.WriteString(1, 1, excels::taLeftJustify, "handed over");
  xls.Close();
  return file;
}

// Each of `entries` in `journal`, in that order.
void ExpectInOrder(const std::string& journal, const std::vector<std::string>& entries) {
  std::size_t at = 0;
  for (const std::string& entry : entries) {
    at = journal.find(entry, at);
    ASSERT_NE(at, std::string::npos) << entry << " missing from\n" << journal;
  }
}

// The fake server's exports, reached in the module COM loads.
struct Server {
  const char* (*Journal)();
  int (*ObjectsAlive)();
  int (*Instances)();
  int (*Visible)();
  void (*Reset)();
  void (*SetFileBlock)(int);
};

template <typename Function>
Function Export(HMODULE module, const char* name) {
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

class RegisteredExcelTest : public testing::Test {
 protected:
  void SetUp() override {
    // Loaded by the same path COM uses, so both get the one module.
    module_ = LoadLibraryA(ServerPath().c_str());
    ASSERT_NE(module_, nullptr) << ServerPath();
    server_ = Server{Export<const char* (*)()>(module_, "FakeExcelJournal"),
                     Export<int (*)()>(module_, "FakeExcelObjectsAlive"),
                     Export<int (*)()>(module_, "FakeExcelInstances"),
                     Export<int (*)()>(module_, "FakeExcelVisible"),
                     Export<void (*)()>(module_, "FakeExcelReset"),
                     Export<void (*)(int)>(module_, "FakeExcelSetFileBlock")};
    server_.Reset();
    const std::string classKey = std::string("CLSID\\") + kClsid;
    ASSERT_TRUE(SetDefaultValue("Excel.Application\\CLSID", nullptr, kClsid));
    ASSERT_TRUE(SetDefaultValue(classKey, nullptr, "Fake Excel"));
    ASSERT_TRUE(SetDefaultValue(classKey + "\\ProgID", nullptr, "Excel.Application"));
    ASSERT_TRUE(SetDefaultValue(classKey + "\\InprocServer32", nullptr, ServerPath()));
    ASSERT_TRUE(SetDefaultValue(classKey + "\\InprocServer32", "ThreadingModel", "Apartment"));
  }
  void TearDown() override {
    Unregister();
    if (module_) FreeLibrary(module_);
  }

  // The eight calls as the server received them, in order.
  void ExpectAllEightCalls() const {
    const std::string journal = server_.Journal();
    std::size_t at = 0;
    for (const char* call :
         {"invoke application.Workbooks", "invoke workbooks.Add", "invoke application.Workbooks",
          "invoke workbooks.Open lcid=0000 flags=1 args=[VT_BSTR:C:\\Data\\Demo.XLS]",
          "invoke new workbook.Sheets", "invoke opened workbook.Sheets", "invoke sheet Demo.Move",
          "invoke application.Visible"}) {
      at = journal.find(call, at);
      ASSERT_NE(at, std::string::npos) << call << " missing from\n" << journal;
    }
    EXPECT_EQ(Renditions(), 0);
  }

  HMODULE module_ = nullptr;
  Server server_{};
};

TEST_F(RegisteredExcelTest, StartsANewInstanceWhenNoneRuns) {
  ASSERT_NO_THROW(handoff::OpenInSpreadsheet(kFile));
  EXPECT_EQ(server_.Instances(), 1);
  ExpectAllEightCalls();
  EXPECT_EQ(server_.Visible(), 1);
  EXPECT_EQ(server_.ObjectsAlive(), 0) << server_.Journal();
}

TEST_F(RegisteredExcelTest, AttachesToTheRunningInstance) {
  IDispatch* running = nullptr;
  ASSERT_EQ(CoCreateInstance(kFakeExcelClass, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                             reinterpret_cast<void**>(&running)),
            S_OK);
  DWORD cookie = 0;
  ASSERT_EQ(RegisterActiveObject(running, kFakeExcelClass, ACTIVEOBJECT_STRONG, &cookie), S_OK);

  EXPECT_NO_THROW(handoff::OpenInSpreadsheet(kFile));
  EXPECT_EQ(server_.Instances(), 1) << "a second instance was started";
  ExpectAllEightCalls();
  EXPECT_EQ(server_.Visible(), 1);

  RevokeActiveObject(cookie, nullptr);
  running->Release();
  EXPECT_EQ(server_.ObjectsAlive(), 0) << server_.Journal();
}

// Excel refusing the worksheet file by its File Block settings is handed
// the file's rendition instead (the forms of the refusal and the
// rendition's checks: ComDispatchTest).
TEST_F(RegisteredExcelTest, RefusingTheFileByItsFileBlockSettingsGetsTheRendition) {
  const std::string file = BlockedFile();
  ASSERT_NE(file, "");
  server_.SetFileBlock(2);  // DISP_E_EXCEPTION with the code in EXCEPINFO

  EXPECT_NO_THROW(handoff::OpenInSpreadsheet(file));
  const std::string journal = server_.Journal();
  ExpectInOrder(journal,
                {"invoke workbooks.Open lcid=0000 flags=1 args=[VT_BSTR:" + file + "]",
                 "refused: file type blocked",
                 "invoke workbooks.Open lcid=0000 flags=1 args=[VT_BSTR:", "xlsdemo\\sheet-",
                 "invoke sheet Demo.Move", "invoke application.Visible"});
  EXPECT_EQ(server_.Visible(), 1);
  EXPECT_EQ(server_.ObjectsAlive(), 0) << journal;
  EXPECT_EQ(Renditions(), 1);
  RemoveRenditions();
  DeleteFileA(file.c_str());
}

// Out of process, as Excel itself runs: COM starts the server program and
// every call crosses to it through the system's proxies.
class RegisteredLocalExcelTest : public testing::Test {
 protected:
  void SetUp() override {
    journal_ = Beside("fake_excel_local.journal");
    DeleteFileA(journal_.c_str());
    const std::string classKey = std::string("CLSID\\") + kLocalClsid;
    ASSERT_TRUE(SetDefaultValue("Excel.Application\\CLSID", nullptr, kLocalClsid));
    ASSERT_TRUE(SetDefaultValue(classKey, nullptr, "Fake Excel (local server)"));
    ASSERT_TRUE(SetDefaultValue(classKey + "\\LocalServer32", nullptr,
                                "\"" + Beside("fake_excel_local.exe") + "\" \"" + journal_ + "\""));
  }
  void TearDown() override {
    Unregister();
    RegDeleteTreeA(HKEY_CLASSES_ROOT, (std::string("CLSID\\") + kLocalClsid).c_str());
    DeleteFileA(journal_.c_str());
  }

  // The server's journal, written when it ends.
  std::string WaitForJournal() const {
    for (int i = 0; i < 300; ++i) {
      std::ifstream in(journal_, std::ios::binary);
      if (in) return std::string(std::istreambuf_iterator<char>(in), {});
      Sleep(100);
    }
    return "";
  }

  std::string journal_;
};

TEST_F(RegisteredLocalExcelTest, StartsTheServerProgramAndCallsAcrossProcesses) {
  ASSERT_NO_THROW(handoff::OpenInSpreadsheet(kFile));
  const std::string journal = WaitForJournal();
  ASSERT_NE(journal, "") << "the server did not end";
  ExpectInOrder(
      journal,
      {"invoke application.Workbooks", "invoke workbooks.Add", "invoke application.Workbooks",
       "invoke workbooks.Open lcid=0000 flags=1 args=[VT_BSTR:C:\\Data\\Demo.XLS]",
       "invoke new workbook.Sheets", "invoke opened workbook.Sheets",
       "invoke sheet Demo.Move lcid=0000 flags=1 args=[VT_DISPATCH:sheet Sheet1]",
       "release opened workbook", "invoke application.Visible",
       "instances 1, alive 0, visible yes"});
  EXPECT_EQ(Renditions(), 0);
}

// The local server refusing worksheet files (as the end-to-end run
// registers it) gets the rendition across processes.
TEST_F(RegisteredLocalExcelTest, RefusingTheFileByItsFileBlockSettingsGetsTheRendition) {
  ASSERT_TRUE(SetDefaultValue(
      std::string("CLSID\\") + kLocalClsid + "\\LocalServer32", nullptr,
      "\"" + Beside("fake_excel_local.exe") + "\" \"" + journal_ + "\" --file-block=code"));
  const std::string file = BlockedFile();
  ASSERT_NE(file, "");

  EXPECT_NO_THROW(handoff::OpenInSpreadsheet(file));
  ExpectInOrder(WaitForJournal(),
                {"invoke workbooks.Open lcid=0000 flags=1 args=[VT_BSTR:" + file + "]",
                 "refused: file type blocked", "xlsdemo\\sheet-", "release opened workbook",
                 "invoke application.Visible", "instances 1, alive 0, visible yes"});
  EXPECT_EQ(Renditions(), 1);
  RemoveRenditions();
  DeleteFileA(file.c_str());
}

// Without Excel our own "Excel.Application" takes the calls; with no
// spreadsheet program at all (none in the test's prefix) it says so.
TEST(ExcelNotInstalled, OurOwnApplicationSaysThatNoSpreadsheetProgramIsThere) {
  Unregister();
  try {
    handoff::OpenInSpreadsheet(kFile);
    FAIL() << "no error";
  } catch (const automation::EOleSysError& e) {
    EXPECT_EQ(static_cast<std::uint32_t>(e.ErrorCode()), 0x800401F5u);  // CO_E_APPNOTFOUND
    EXPECT_STREQ(e.what(),
                 "No spreadsheet program was found (no default application for spreadsheets, "
                 "and LibreOffice is not installed)");
  }
  EXPECT_EQ(Renditions(), 0);
}

// A class of our own answers only for a ProgID that COM does not know.
TEST(OwnClass, ServesAProgIdComDoesNotKnow) {
  static int made = 0;
  automation::RegisterOwnClass("XlsDemo.OwnOnly", [] {
    ++made;
    return automation::TAutoRef();
  });
  automation::TAutomationSystem& system = automation::SystemAutomation();
  EXPECT_NO_THROW(system.CreateObject("xlsdemo.ownonly"));
  EXPECT_EQ(made, 1);
  try {
    system.GetActiveObject("XlsDemo.OwnOnly");
    ADD_FAILURE() << "attached to one of our objects";
  } catch (const automation::EOleSysError& e) {
    EXPECT_EQ(static_cast<std::uint32_t>(e.ErrorCode()), 0x800401E3u);  // MK_E_UNAVAILABLE
  }
  try {
    system.CreateObject("XlsDemo.NoOne");
    ADD_FAILURE() << "no error";
  } catch (const automation::EOleSysError& e) {
    EXPECT_EQ(static_cast<std::uint32_t>(e.ErrorCode()), 0x800401F3u);  // CO_E_CLASSSTRING
  }
  EXPECT_EQ(made, 1);
}

// A registration left behind by an Excel that is gone is Excel's failure,
// reported as COM reports it: our own application does not step in.
TEST(ExcelLeftOver, ServerThatIsMissingIsReportedAsItFails) {
  const std::string classKey = std::string("CLSID\\") + kClsid;
  ASSERT_TRUE(SetDefaultValue("Excel.Application\\CLSID", nullptr, kClsid));
  ASSERT_TRUE(SetDefaultValue(classKey + "\\InprocServer32", nullptr, "C:\\missing\\excel.dll"));
  try {
    handoff::OpenInSpreadsheet(kFile);
    ADD_FAILURE() << "no error";
  } catch (const automation::EOleSysError& e) {
    EXPECT_NE(static_cast<std::uint32_t>(e.ErrorCode()), 0x800401F5u) << e.what();
    EXPECT_THAT(e.what(), testing::Not(HasSubstr("spreadsheet program"))) << e.what();
  }
  Unregister();
  EXPECT_EQ(Renditions(), 0);
}

}  // namespace
