// The sign command (see sign_command.h), run through cmd.exe: the way a
// Windows build script names signtool and its options.
#include "packer/sign_command.h"

#include <windows.h>

#include "packer/file_io.h"
#include "packer/text_forms.h"

namespace pack {

namespace {
constexpr const wchar_t* kInPlaceholder = L"{in}";
constexpr const wchar_t* kOutPlaceholder = L"{out}";
// What is kept of the command's output for the message; signing tools
// explain a failure in a few lines.
constexpr std::size_t kMaxShownBytes = 16 * 1024;
constexpr DWORD kPipeReadBytes = 4096;

void replaceAll(std::wstring* text, const std::wstring& what, const std::wstring& with) {
  for (std::size_t at = 0; (at = text->find(what, at)) != std::wstring::npos; at += with.size()) {
    text->replace(at, what.size(), with);
  }
}

std::wstring interpreter() {
  wchar_t path[MAX_PATH];
  const DWORD n = GetEnvironmentVariableW(L"ComSpec", path, MAX_PATH);
  return n > 0 && n < MAX_PATH ? std::wstring(path, n) : L"cmd.exe";
}
}  // namespace

std::wstring expandSignCommand(const std::wstring& command, const std::wstring& in, const std::wstring& out) {
  std::wstring text = command;
  replaceAll(&text, kInPlaceholder, L"\"" + in + L"\"");
  replaceAll(&text, kOutPlaceholder, L"\"" + out + L"\"");
  return text;
}

std::wstring unsignedPathFor(const std::wstring& output) {
  return output + L"." + std::to_wstring(GetCurrentProcessId()) + L".unsigned.exe";
}

std::wstring signedPathFor(const std::wstring& output) {
  return output + L"." + std::to_wstring(GetCurrentProcessId()) + L".signed.exe";
}

bool runSignCommand(const std::wstring& command, const std::wstring& file, const std::wstring& signedCopy,
                    std::string* shown, std::string* error) {
  const bool writesCopy = command.find(kOutPlaceholder) != std::wstring::npos;
  removeFile(signedCopy);
  SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inheritable, 0)) {
    *error = "cannot run the sign command: " + lastSystemError();
    return false;
  }
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  // No input: a tool that waits for a password would hang a build.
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
  std::wstring line = L"\"" + interpreter() + L"\" /d /s /c \"" + expandSignCommand(command, file, signedCopy) + L"\"";
  PROCESS_INFORMATION process = {};
  const BOOL started = CreateProcessW(nullptr, &line[0], nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr,
                                      &start, &process);
  const std::string startError = started ? "" : lastSystemError();
  CloseHandle(writeEnd);
  if (none != INVALID_HANDLE_VALUE) CloseHandle(none);
  if (!started) {
    CloseHandle(readEnd);
    *error = "cannot run the sign command: " + startError;
    return false;
  }
  char buffer[kPipeReadBytes];
  DWORD got = 0;
  while (ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got > 0) {
    if (shown->size() < kMaxShownBytes) shown->append(buffer, got);
  }
  CloseHandle(readEnd);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 0;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  if (status != 0) {
    *error = "the sign command failed (exit status " + std::to_string(status) + "): " + utf8(command);
    removeFile(signedCopy);
    return false;
  }
  if (writesCopy) {
    if (GetFileAttributesW(signedCopy.c_str()) == INVALID_FILE_ATTRIBUTES) {
      *error = "the sign command wrote nothing to {out}: " + utf8(command);
      return false;
    }
    std::string why;
    if (!replaceFile(signedCopy, file, &why)) {
      *error = "cannot take the signed launcher from {out}: " + why;
      removeFile(signedCopy);
      return false;
    }
  }
  return true;
}

}  // namespace pack
