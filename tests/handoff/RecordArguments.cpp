// A stand-in spreadsheet program for the Windows tests: records its
// process id, then the arguments after its own name as the system splits
// its UTF-16 command line, each ended by a null character, into the file
// named by XLSDEMO_RECORD, then sets the event named by XLSDEMO_RECORDED.
#include <windows.h>
#include <shellapi.h>

#include <cwchar>
#include <string>

int main() {
  wchar_t record[MAX_PATH], recorded[MAX_PATH];
  if (GetEnvironmentVariableW(L"XLSDEMO_RECORD", record, MAX_PATH) == 0 ||
      GetEnvironmentVariableW(L"XLSDEMO_RECORDED", recorded, MAX_PATH) == 0)
    return 2;
  int count = 0;
  LPWSTR* const args = CommandLineToArgvW(GetCommandLineW(), &count);
  if (args == nullptr) return 2;
  std::wstring text = std::to_wstring(GetCurrentProcessId());
  text.push_back(L'\0');
  for (int i = 1; i < count; ++i) text.append(args[i]).push_back(L'\0');
  LocalFree(args);
  const HANDLE file =
      CreateFileW(record, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 2;
  DWORD written = 0;
  const DWORD bytes = static_cast<DWORD>(text.size() * sizeof(wchar_t));
  const bool ok = WriteFile(file, text.data(), bytes, &written, nullptr) && written == bytes;
  CloseHandle(file);
  const HANDLE event = OpenEventW(EVENT_MODIFY_STATE, FALSE, recorded);
  if (event == nullptr) return 2;
  SetEvent(event);
  CloseHandle(event);
  return ok ? 0 : 2;
}
