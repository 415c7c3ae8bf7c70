// Shared by the child tests (see child_fixture.h).
#include "tests/child/child_fixture.h"

#include <shellapi.h>

#include "tests/support/fixtures.h"
#include "tests/support/probe_report.h"
#include "tests/support/process.h"

namespace childtest {

std::wstring childStub() { return testsupport::binPath(L"ormix-launcher-child.exe"); }

std::wstring makeChildLauncher(const std::wstring& dir, const std::wstring& exeName,
                               const std::vector<format::Record>& records) {
  return testsupport::makeLauncherFromRecords(dir, exeName, records, childStub());
}

std::wstring makeProbeLauncher(const std::wstring& dir, const std::wstring& exeName) {
  return makeChildLauncher(dir, exeName, {{u"probe.exe", testsupport::probeBytes()}});
}

ProbeRun runProbe(const std::wstring& dir, const std::wstring& commandLine, const std::wstring& application) {
  testsupport::RunOptions o;
  o.application = application;
  o.commandLine = commandLine;
  o.setEnv = {{L"PROBE_REPORT", dir + L"\\report.txt"}};
  DeleteFileW((dir + L"\\report.txt").c_str());
  ProbeRun run;
  run.result = testsupport::runProcess(o);
  run.report = testsupport::readProbeReport(dir + L"\\report.txt");
  return run;
}

std::vector<std::wstring> childArguments(const std::map<std::string, std::string>& report) {
  std::vector<std::wstring> args;
  auto argc = report.find("argc");
  if (argc == report.end()) return args;
  for (int i = 0; i < std::stoi(argc->second); ++i) {
    args.push_back(testsupport::widen(report.at("argv." + std::to_string(i))));
  }
  return args;
}

std::vector<std::wstring> systemSplit(const std::wstring& commandLine) {
  int count = 0;
  wchar_t** parts = CommandLineToArgvW(commandLine.c_str(), &count);
  // The strings are copied before LocalFree, which releases the array and its text as one block.
  std::vector<std::wstring> result(parts, parts + count);
  LocalFree(parts);
  return result;
}

std::string launchFailureReport(DWORD code) {
  char* text = nullptr;
  FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr,
                 code, 1033, reinterpret_cast<char*>(&text), 0, nullptr);
  const std::string report = "Error, couldn't launch child ([Error " + std::to_string(code) + "] " +
                             (text != nullptr ? text : "(null)") + ")\n";
  LocalFree(text);
  return testsupport::textMode(report);
}

}  // namespace childtest
