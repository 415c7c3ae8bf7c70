// What the extraction tests share (see launcher_runs.h).
#include "tests/extraction/launcher_runs.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "tests/support/fixtures.h"

namespace extractiontest {

std::wstring besideStub() { return testsupport::binPath(L"ormix-extract-beside.exe"); }

// Copies unit by unit: wchar_t holds 16 bits on Windows, so surrogate pairs pass through
// unchanged.
std::wstring wide(const std::u16string& name) { return std::wstring(name.begin(), name.end()); }

std::string bytes(std::size_t size, std::uint32_t seed) {
  std::string out(size, '\0');
  // The odd multiplier gives distinct seeds distinct starting states. Adding 1 keeps seed 0 off
  // state 0, which the xorshift steps below could never leave: every byte would be 0.
  std::uint32_t x = seed * 2654435761u + 1;
  for (char& c : out) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x);
  }
  return out;
}

testsupport::RunResult runLauncher(const std::wstring& launcher) {
  testsupport::RunOptions o;
  o.commandLine = testsupport::commandLineOf(launcher, {});
  o.setEnv = {{L"PROBE_EXIT", std::to_wstring(kProbeExit)}};
  return testsupport::runProcess(o);
}

void setLastWriteTime(const std::wstring& path, std::uint64_t stamp) {
  HANDLE file = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  FILETIME time = {static_cast<DWORD>(stamp), static_cast<DWORD>(stamp >> 32)};
  EXPECT_TRUE(SetFileTime(file, nullptr, nullptr, &time));
  CloseHandle(file);
}

}  // namespace extractiontest
