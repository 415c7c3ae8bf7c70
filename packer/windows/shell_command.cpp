// Commands through cmd.exe (see shell_command.h): the way a Windows build
// script names signtool and its options.
#define _CRT_RAND_S  // rand_s: the system's random numbers, for private folders' names
#include <stdlib.h>

#include "packer/shell_command.h"

#include <windows.h>

#include "packer/file_io.h"
#include "packer/path_forms.h"

namespace pack {

namespace {
constexpr DWORD kPipeReadBytes = 4096;
// Tries at a private name before giving up: a clash of 128 random bits
// means someone is creating these names, not chance.
constexpr int kPrivateNameTries = 4;

std::wstring interpreter() {
  wchar_t path[MAX_PATH];
  const DWORD n = GetEnvironmentVariableW(L"ComSpec", path, MAX_PATH);
  return n > 0 && n < MAX_PATH ? std::wstring(path, n) : L"cmd.exe";
}

// A variable of the packer's own environment, to be put back after the
// command: its value, or absent.
struct SavedVariable {
  std::wstring name, value;
  bool present = false;
};

SavedVariable saveVariable(const std::wstring& name) {
  SavedVariable saved;
  saved.name = name;
  const DWORD n = GetEnvironmentVariableW(name.c_str(), nullptr, 0);
  if (n == 0) return saved;
  saved.value.resize(n);
  const DWORD got = GetEnvironmentVariableW(name.c_str(), &saved.value[0], n);
  saved.value.resize(got);
  saved.present = true;
  return saved;
}

// The interrupt watch, read by the console's handler thread.
CRITICAL_SECTION gInterruptLock;
std::vector<std::wstring> gInterruptPaths;
bool gWatching = false;

BOOL WINAPI onInterrupt(DWORD) {
  EnterCriticalSection(&gInterruptLock);
  for (const std::wstring& p : gInterruptPaths) {
    if (!DeleteFileW(longPath(p).c_str())) RemoveDirectoryW(longPath(p).c_str());
  }
  LeaveCriticalSection(&gInterruptLock);
  return FALSE;  // then the system's own ending of the process
}
}  // namespace

ShellSyntax systemShellSyntax() { return ShellSyntax::kCmd; }

bool runShellCommand(const std::wstring& command, const std::vector<std::pair<std::wstring, std::wstring>>& variables,
                     std::string* shown, std::uint32_t* status, std::string* error) {
  SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inheritable, 0)) {
    *error = lastSystemError();
    return false;
  }
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  HANDLE none =
      CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable, OPEN_EXISTING, 0, nullptr);
  STARTUPINFOW start = {};
  start.cb = sizeof start;
  start.dwFlags = STARTF_USESTDHANDLES;
  start.hStdInput = none;
  start.hStdOutput = writeEnd;
  start.hStdError = writeEnd;
  // /s: cmd takes everything between the first and the last quote as the
  // command, untouched; /d: no AutoRun commands of the machine; /v:off: no
  // !delayed! expansion, whatever the machine's default, so that a '!' in a
  // value stays a '!'.
  std::wstring line = L"\"" + interpreter() + L"\" /d /v:off /s /c \"" + command + L"\"";
  // The child inherits the packer's environment: the variables are set in
  // it for the start, then put back.
  std::vector<SavedVariable> saved;
  for (const auto& v : variables) {
    saved.push_back(saveVariable(v.first));
    SetEnvironmentVariableW(v.first.c_str(), v.second.c_str());
  }
  PROCESS_INFORMATION process = {};
  const BOOL started =
      CreateProcessW(nullptr, &line[0], nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &start, &process);
  const std::string startError = started ? "" : lastSystemError();
  for (const SavedVariable& s : saved) SetEnvironmentVariableW(s.name.c_str(), s.present ? s.value.c_str() : nullptr);
  CloseHandle(writeEnd);
  if (none != INVALID_HANDLE_VALUE) CloseHandle(none);
  if (!started) {
    CloseHandle(readEnd);
    *error = startError;
    return false;
  }
  char buffer[kPipeReadBytes];
  DWORD got = 0;
  while (ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got > 0) {
    if (shown->size() < kMaxShownBytes) shown->append(buffer, got);
  }
  CloseHandle(readEnd);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  *status = code;
  return true;
}

bool createPrivateFolder(const std::wstring& beside, const std::wstring& suffix, std::wstring* path,
                         std::string* error) {
  static const wchar_t kHex[] = L"0123456789abcdef";
  for (int attempt = 0; attempt < kPrivateNameTries; ++attempt) {
    std::wstring name = beside + L".";
    for (std::size_t i = 0; i < kPrivateNameDigits / 8; ++i) {
      unsigned int random = 0;
      if (rand_s(&random) != 0) {
        *error = "no random numbers from the system";
        return false;
      }
      for (int shift = 28; shift >= 0; shift -= 4) name.push_back(kHex[(random >> shift) & 15]);
    }
    name += suffix;
    // CreateDirectory takes no folder or link that is there.
    if (CreateDirectoryW(longPath(name).c_str(), nullptr)) {
      *path = name;
      return true;
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS) {
      *error = lastSystemError();
      return false;
    }
  }
  *error = systemMessage(ERROR_ALREADY_EXISTS);
  return false;
}

void removeEmptyFolder(const std::wstring& path) { RemoveDirectoryW(longPath(path).c_str()); }

void removeOnInterrupt(const std::vector<std::wstring>& paths) {
  static bool ready = false;
  if (!ready) {
    InitializeCriticalSection(&gInterruptLock);
    ready = true;
  }
  EnterCriticalSection(&gInterruptLock);
  gInterruptPaths.assign(paths.begin(), paths.end());
  if (gInterruptPaths.size() > kMaxInterruptPaths) gInterruptPaths.resize(kMaxInterruptPaths);
  LeaveCriticalSection(&gInterruptLock);
  if (!paths.empty() && !gWatching) gWatching = SetConsoleCtrlHandler(onInterrupt, TRUE) != 0;
  if (paths.empty() && gWatching) {
    SetConsoleCtrlHandler(onInterrupt, FALSE);
    gWatching = false;
  }
}

}  // namespace pack
