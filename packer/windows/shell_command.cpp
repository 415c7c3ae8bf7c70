// Commands through cmd.exe (see shell_command.h): the way a Windows build
// script names signtool and its options.
#include "packer/shell_command.h"

#include <windows.h>

#include "packer/file_io.h"

namespace pack {

namespace {
constexpr DWORD kPipeReadBytes = 4096;

std::wstring interpreter() {
  wchar_t path[MAX_PATH];
  const DWORD n = GetEnvironmentVariableW(L"ComSpec", path, MAX_PATH);
  return n > 0 && n < MAX_PATH ? std::wstring(path, n) : L"cmd.exe";
}
}  // namespace

bool runShellCommand(const std::wstring& command, std::string* shown, std::uint32_t* status, std::string* error) {
  SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inheritable, 0)) {
    *error = lastSystemError();
    return false;
  }
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  HANDLE none = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable, OPEN_EXISTING,
                            0, nullptr);
  STARTUPINFOW start = {};
  start.cb = sizeof start;
  start.dwFlags = STARTF_USESTDHANDLES;
  start.hStdInput = none;
  start.hStdOutput = writeEnd;
  start.hStdError = writeEnd;
  // /s: cmd takes everything between the first and the last quote as the
  // command, untouched; /d: no AutoRun commands of the machine.
  std::wstring line = L"\"" + interpreter() + L"\" /d /s /c \"" + command + L"\"";
  PROCESS_INFORMATION process = {};
  const BOOL started = CreateProcessW(nullptr, &line[0], nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr,
                                      &start, &process);
  const std::string startError = started ? "" : lastSystemError();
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

}  // namespace pack
