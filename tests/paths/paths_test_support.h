// Shared by the paths tests: the system's own answers to compare with, and
// runs of spec_probe (see spec_probe.cpp).
#pragma once

#include <gtest/gtest.h>
#include <windows.h>
#include <shlobj.h>

#include <cstdint>
#include <cwchar>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/fixtures.h"
#include "tests/support/process.h"

namespace pathstest {

// What the silent abort and fatalSpecFailed end with: the system's fail-fast
// where it has one.
const std::uint32_t kAbortStatus = testsupport::silentAbortStatus();

using Env = std::vector<std::pair<std::wstring, std::wstring>>;

inline std::wstring withoutTrailingBackslashes(std::wstring path) {
  while (!path.empty() && path.back() == L'\\') path.pop_back();
  return path;
}

// GetTempPathW of this process, whose environment the programs under test
// inherit.
inline std::wstring systemTempDir() {
  wchar_t buffer[MAX_PATH + 1];
  const DWORD n = GetTempPathW(MAX_PATH + 1, buffer);
  return withoutTrailingBackslashes(std::wstring(buffer, n));
}

inline std::wstring shellFolder(int csidl) {
  wchar_t buffer[MAX_PATH];
  if (SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, buffer) != S_OK) return L"";
  return buffer;
}

inline std::wstring shortPathOf(const std::wstring& path) {
  wchar_t buffer[32768];
  const DWORD n = GetShortPathNameW(path.c_str(), buffer, 32768);
  return n > 0 && n < 32768 ? std::wstring(buffer, n) : std::wstring();
}

inline std::uint64_t systemTimeNow() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  return (static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
}

// A time stamp taken by the program under test: decimal, between the two
// readings this process took around the run.
inline void expectTimeStampBetween(const std::wstring& stamp, std::uint64_t before, std::uint64_t after) {
  ASSERT_FALSE(stamp.empty());
  for (wchar_t c : stamp) ASSERT_TRUE(c >= L'0' && c <= L'9') << testsupport::narrow(stamp);
  const std::uint64_t value = std::wcstoull(stamp.c_str(), nullptr, 10);
  EXPECT_LE(before, value);
  EXPECT_LE(value, after);
}

// Texts of thousands of units compared with a failure message one can read:
// the lengths and the units around the first difference.
inline ::testing::AssertionResult sameText(const std::wstring& actual, const std::wstring& expected) {
  if (actual == expected) return ::testing::AssertionSuccess();
  size_t at = 0;
  while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
  const size_t from = at < 20 ? 0 : at - 20;
  return ::testing::AssertionFailure() << "texts differ at unit " << at << " (lengths " << actual.size()
                                       << " and expected " << expected.size() << "): \"..."
                                       << testsupport::narrow(actual.substr(from, 60)) << "\" where \"..."
                                       << testsupport::narrow(expected.substr(from, 60)) << "\" was expected";
}

inline std::wstring specProbePath() { return testsupport::binPath(L"spec_probe.exe"); }

struct ProbeRun {
  testsupport::RunResult result;
  std::vector<std::wstring> lines;  // standard output, UTF-8 lines widened
};

// spec_probe (or a copy of it at `program`) with `args`; the ORMIX_ variables
// that the expander reads start out unset unless `env` sets them.
inline ProbeRun runSpecProbe(const std::vector<std::wstring>& args, const Env& env = {},
                             const std::wstring& program = specProbePath()) {
  testsupport::RunOptions o;
  o.application = program;
  o.commandLine = testsupport::commandLineOf(program, args);
  o.unsetEnv = {L"ORMIX_ONEFILE_PARENT", L"ORMIX_ONEFILE_START"};
  o.setEnv = env;
  ProbeRun run;
  run.result = testsupport::runProcess(o);
  const std::wstring out = testsupport::widen(run.result.out);
  size_t start = 0;
  for (size_t end; (end = out.find(L'\n', start)) != std::wstring::npos; start = end + 1) {
    run.lines.push_back(out.substr(start, end - start));
  }
  return run;
}

}  // namespace pathstest
