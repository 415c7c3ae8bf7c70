// Shared by the child tests: launchers built on the test stub, which
// extracts into "unpacked" beside itself, so each test owns its files.
#pragma once

#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "format/record_writer.h"
#include "tests/support/process.h"

namespace childtest {

// The stub built with the extraction spec "{PROGRAM_DIR}\unpacked".
std::wstring childStub();

// `dir`\`exeName`: a launcher whose archive holds the probe as its first file.
std::wstring makeProbeLauncher(const std::wstring& dir, const std::wstring& exeName);

// The same with any records.
std::wstring makeChildLauncher(const std::wstring& dir, const std::wstring& exeName,
                               const std::vector<format::Record>& records);

// A launcher whose child is the probe, run with `commandLine` (and
// `application`, when given): how it ended and what the probe reported
// into `dir`\report.txt (empty when it never ran).
struct ProbeRun {
  testsupport::RunResult result;
  std::map<std::string, std::string> report;
};
ProbeRun runProbe(const std::wstring& dir, const std::wstring& commandLine, const std::wstring& application = L"");

// The child's view of its arguments, as the probe reported them.
std::vector<std::wstring> childArguments(const std::map<std::string, std::string>& report);

// The split the system makes of `commandLine`, as CommandLineToArgvW gives it.
std::vector<std::wstring> systemSplit(const std::wstring& commandLine);

// "Error, couldn't launch child ([Error N] <system text>)\n" as the launcher
// writes it to a pipe: the system's own text for `code` (language 1033),
// then msvcrt's text mode turning every "\n" into "\r\n".
std::string launchFailureReport(DWORD code);

}  // namespace childtest
