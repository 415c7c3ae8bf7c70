// The main program of the tests' small versioned application. It loads
// lib\version_text.dll from its own folder, opens data\version.txt there
// (sharing reading only, as an application holds its data), and writes
// "<the DLL's text>|<the data file's text>|<its own path>" to the file
// VERSION_CHILD_REPORT names. With VERSION_CHILD_HOLD=<file> it then makes
// <file>.ready and keeps the DLL loaded and the data file open until <file>
// exists (at most a minute). Exits with 7.
#include <windows.h>

#include <string>

namespace {

std::wstring env(const wchar_t* name) {
  wchar_t buffer[4096];
  const DWORD n = GetEnvironmentVariableW(name, buffer, 4096);
  return n > 0 && n < 4096 ? std::wstring(buffer, n) : std::wstring();
}

std::string utf8(const std::wstring& w) {
  std::string s(w.size() * 3 + 1, '\0');
  const int n = WideCharToMultiByte(CP_UTF8, 0, w.c_str(), static_cast<int>(w.size()), &s[0],
                                    static_cast<int>(s.size()), nullptr, nullptr);
  s.resize(n > 0 ? n : 0);
  return s;
}

void writeWhole(const std::wstring& path, const std::string& text) {
  HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(f, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(f);
}

}  // namespace

int wmain() {
  wchar_t self[4096];
  const DWORD n = GetModuleFileNameW(nullptr, self, 4096);
  std::wstring folder(self, n);
  folder.resize(folder.find_last_of(L'\\'));
  std::string report;
  HMODULE dll = LoadLibraryW((folder + L"\\lib\\version_text.dll").c_str());
  using Text = const char* (*)();
  Text text =
      dll != nullptr ? reinterpret_cast<Text>(reinterpret_cast<void*>(GetProcAddress(dll, "versionText"))) : nullptr;
  report += text != nullptr ? text() : "no dll";
  report += "|";
  HANDLE data = CreateFileW((folder + L"\\data\\version.txt").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  char bytes[256];
  DWORD got = 0;
  if (data == INVALID_HANDLE_VALUE || !ReadFile(data, bytes, sizeof bytes, &got, nullptr)) got = 0;
  report += data == INVALID_HANDLE_VALUE ? std::string("no data") : std::string(bytes, got);
  report += "|" + utf8(std::wstring(self, n));
  const std::wstring reportPath = env(L"VERSION_CHILD_REPORT");
  if (!reportPath.empty()) writeWhole(reportPath, report);
  const std::wstring hold = env(L"VERSION_CHILD_HOLD");
  if (!hold.empty()) {
    writeWhole(hold + L".ready", "");
    for (int i = 0; i < 3000 && GetFileAttributesW(hold.c_str()) == INVALID_FILE_ATTRIBUTES; ++i) Sleep(20);
  }
  if (data != INVALID_HANDLE_VALUE) CloseHandle(data);
  return 7;
}
