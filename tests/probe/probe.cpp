// The child probe: the first record of test archives. It reports what the
// launcher handed it and behaves as its environment asks:
//   PROBE_REPORT=<file>   write "key=value" lines (UTF-8, \\ \n \r \t escaped):
//                         cmdline, argc, argv.<i> (CommandLineToArgvW), cwd, module,
//                         env.<NAME> for each ORMIX_* and PROBE_* variable,
//                         stdin/stdout/stderr (GetFileType of the handles, or "null")
//   PROBE_OUT / PROBE_ERR text written to standard output / error
//   PROBE_READY=<file>    created once the probe runs (after its handler is set)
//   PROBE_IGNORE_CTRL=1   ignore console control events
//   PROBE_SLEEP_MS=<n>    sleep before exiting
//   PROBE_UNTIL=<file>    then wait until the file exists (looked for every 20 ms)
//   PROBE_EXIT=<n>        exit code, decimal or 0x-hex (default 0)
#include <windows.h>
#include <shellapi.h>

#include <cstdlib>
#include <cwchar>
#include <string>

namespace {

std::wstring env(const wchar_t* name, bool* present = nullptr) {
  wchar_t buffer[32768];
  SetLastError(0);
  const DWORD n = GetEnvironmentVariableW(name, buffer, 32768);
  const bool there = n > 0 || GetLastError() != ERROR_ENVVAR_NOT_FOUND;
  if (present) *present = there;
  return n > 0 && n < 32768 ? std::wstring(buffer, n) : std::wstring();
}

std::string utf8(const std::wstring& w) {
  if (w.empty()) return std::string();
  const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  std::string s(n, '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), &s[0], n, nullptr, nullptr);
  return s;
}

std::string escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

std::string handleKind(DWORD which) {
  HANDLE h = GetStdHandle(which);
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return "null";
  switch (GetFileType(h)) {
    case FILE_TYPE_DISK: return "disk";
    case FILE_TYPE_CHAR: return "char";
    case FILE_TYPE_PIPE: return "pipe";
    default: return "unknown";
  }
}

void writeHandle(DWORD which, const std::wstring& text) {
  const std::string bytes = utf8(text);
  DWORD written = 0;
  WriteFile(GetStdHandle(which), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

BOOL WINAPI ignoreEvent(DWORD) { return TRUE; }

void report(const std::wstring& path) {
  std::string r;
  auto line = [&r](const std::string& key, const std::wstring& value) { r += key + "=" + escape(utf8(value)) + "\n"; };
  line("cmdline", GetCommandLineW());
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  line("argc", std::to_wstring(argc));
  for (int i = 0; i < argc; ++i) line("argv." + std::to_string(i), argv[i]);
  wchar_t buffer[32768];
  GetCurrentDirectoryW(32768, buffer);
  line("cwd", buffer);
  GetModuleFileNameW(nullptr, buffer, 32768);
  line("module", buffer);
  wchar_t* strings = GetEnvironmentStringsW();
  for (const wchar_t* p = strings; *p != 0; p += wcslen(p) + 1) {
    std::wstring entry(p);
    const size_t eq = entry.find(L'=', 1);
    if (eq == std::wstring::npos) continue;
    const std::wstring name = entry.substr(0, eq);
    if (name.rfind(L"ORMIX_", 0) == 0 || name.rfind(L"PROBE_", 0) == 0) {
      line("env." + utf8(name), entry.substr(eq + 1));
    }
  }
  FreeEnvironmentStringsW(strings);
  r += "stdin=" + handleKind(STD_INPUT_HANDLE) + "\n";
  r += "stdout=" + handleKind(STD_OUTPUT_HANDLE) + "\n";
  r += "stderr=" + handleKind(STD_ERROR_HANDLE) + "\n";
  HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD written = 0;
  WriteFile(f, r.data(), static_cast<DWORD>(r.size()), &written, nullptr);
  CloseHandle(f);
}

}  // namespace

int wmain() {
  if (env(L"PROBE_IGNORE_CTRL") == L"1") SetConsoleCtrlHandler(ignoreEvent, TRUE);
  const std::wstring reportPath = env(L"PROBE_REPORT");
  if (!reportPath.empty()) report(reportPath);
  const std::wstring out = env(L"PROBE_OUT");
  if (!out.empty()) writeHandle(STD_OUTPUT_HANDLE, out);
  const std::wstring err = env(L"PROBE_ERR");
  if (!err.empty()) writeHandle(STD_ERROR_HANDLE, err);
  const std::wstring ready = env(L"PROBE_READY");
  if (!ready.empty()) CloseHandle(CreateFileW(ready.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  const std::wstring sleepMs = env(L"PROBE_SLEEP_MS");
  if (!sleepMs.empty()) Sleep(static_cast<DWORD>(std::wcstoul(sleepMs.c_str(), nullptr, 10)));
  const std::wstring until = env(L"PROBE_UNTIL");
  while (!until.empty() && GetFileAttributesW(until.c_str()) == INVALID_FILE_ATTRIBUTES) Sleep(20);
  const std::wstring code = env(L"PROBE_EXIT");
  const unsigned long exitCode = code.empty() ? 0 : std::wcstoul(code.c_str(), nullptr, 0);
  ExitProcess(static_cast<UINT>(exitCode));
}
