// hello.exe: the demo application. It shows what a packed program sees when
// the launcher runs it: a greeting from its own DLL, its arguments, the
// ORMIX_ variables, a data file read relative to its own location; then it
// ends with an exit code above 255, which the launcher passes on whole.
#include <windows.h>

#include <cstdio>
#include <string>

#include "demo/app/greeter.h"

namespace {

constexpr int kExitCode = 4242;  // 0x1092: a shell alone would see 146
constexpr const wchar_t* kDataFile = L"data\\message.txt";

std::string utf8(const std::wstring& text) {
  if (text.empty()) return std::string();
  const int n =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(n, '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], n, nullptr, nullptr);
  return out;
}

void say(const std::wstring& line) { std::printf("  %s\n", utf8(line).c_str()); }

std::wstring ownDirectory() {
  wchar_t path[MAX_PATH * 4];
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH * 4);
  std::wstring p(path, n);
  return p.substr(0, p.find_last_of(L'\\'));
}

std::string readFile(const std::wstring& path) {
  std::string data;
  HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return "(missing)";
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(f, buffer, sizeof buffer, &got, nullptr) && got > 0) data.append(buffer, got);
  CloseHandle(f);
  while (!data.empty() && (data.back() == '\n' || data.back() == '\r')) data.pop_back();
  return data;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  SetConsoleOutputCP(CP_UTF8);
  std::printf("hello.exe says:\n");
  say(greeterMessage());
  say(L"running from " + ownDirectory());

  std::printf("its arguments (%d):\n", argc);
  for (int i = 0; i < argc; ++i) say(L"[" + std::to_wstring(i) + L"] " + argv[i]);

  std::printf("the ORMIX_ variables it sees:\n");
  wchar_t* strings = GetEnvironmentStringsW();
  for (const wchar_t* p = strings; *p != 0; p += wcslen(p) + 1) {
    if (_wcsnicmp(p, L"ORMIX_", 6) == 0) say(p);
  }
  FreeEnvironmentStringsW(strings);

  std::printf("its data file %s:\n", utf8(kDataFile).c_str());
  std::printf("  %s\n", readFile(ownDirectory() + L"\\" + kDataFile).c_str());

  std::printf("and it exits with %d (0x%X)\n", kExitCode, kExitCode);
  std::fflush(stdout);
  return kExitCode;
}
