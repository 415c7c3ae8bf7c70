// Linux links made from the Windows side (see unix_links.h).
#include "tests/support/unix_links.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "tests/support/fixtures.h"
#include "tests/support/process.h"

namespace testsupport {

namespace {
// How long a link may take to show (the Linux program runs on its own),
// and how often it is looked for.
constexpr DWORD kLinkShowsMs = 120000;
constexpr DWORD kPollMs = 20;

}  // namespace

void runOnUnixNames(const std::wstring& program, const std::wstring& options, const std::vector<std::wstring>& paths) {
  using UnixName = char*(CDECL*)(const wchar_t*);
  const auto unixName = reinterpret_cast<UnixName>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  ASSERT_NE(unixName, nullptr);
  std::wstring commandLine = L"/bin/" + program + L" " + options;
  for (const std::wstring& path : paths) {
    char* name = unixName(path.c_str());
    ASSERT_NE(name, nullptr) << narrow(path);
    commandLine += L" " + quoteArgument(widen(name));
    HeapFree(GetProcessHeap(), 0, name);
  }
  // Started as plainly as this: through the runner's way (an environment
  // block, standard handles) Wine 8 starts no Linux program.
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  ASSERT_TRUE(CreateProcessW((L"Z:\\bin\\" + program).c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr,
                             nullptr, &startup, &process))
      << narrow(commandLine);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
}

bool isLink(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool makeUnixLink(const std::wstring& link, const std::wstring& target) {
  runOnUnixNames(L"ln", L"-s", {target, link});
  for (DWORD waited = 0; !isLink(link) && waited < kLinkShowsMs; waited += kPollMs) Sleep(kPollMs);
  return isLink(link);
}

}  // namespace testsupport
