// Launching the child: its full 32-bit exit code as the launcher's, the
// report when it cannot be created, and what it inherits from the launcher
// (standard handles of any kind or none, environment, current directory).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/child/child_fixture.h"
#include "tests/support/fixtures.h"
#include "tests/support/probe_report.h"
#include "tests/support/process.h"

using namespace testsupport;
using childtest::launchFailureReport;
using childtest::makeChildLauncher;
using childtest::makeProbeLauncher;

namespace {

// The codes are picked for the ways a status gets cut: 256 would come back as 0 if only the low
// byte survived, 0x80000000 is the sign bit alone, and 0xDEADBEEF has bits in all four bytes. One
// launcher serves every round; only PROBE_EXIT changes.
TEST(ChildExitCode, EveryBitOfTheChildsExitCodeBecomesTheLaunchersStatus) {
  const std::wstring dir = freshDir(L"child-exit");
  const std::wstring launcher = makeProbeLauncher(dir, L"app.exe");
  for (std::uint32_t code : {0u, 1u, 255u, 256u, 0x80000000u, 0xDEADBEEFu}) {
    RunOptions o;
    o.commandLine = quoteArgument(launcher);
    // Passed in decimal here and in hexadecimal further down, so the probe has to read both forms.
    // 0x80000000 travels as 2147483648, which no longer fits a signed 32-bit number.
    o.setEnv = {{L"PROBE_EXIT", std::to_wstring(code)}};
    const RunResult r = runProcess(o);
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.exitCode, code) << r.err;
    // Joining the streams lets one check show that neither the launcher nor the probe printed
    // anything.
    EXPECT_EQ(r.out + r.err, "");
  }
}

TEST(ChildLaunchFailure, AChildThatCannotBeCreatedIsReportedWithTheSystemsText) {
  // What the system answers to an empty application name (the archive
  // without files), asked here the same way the launcher asks.
  wchar_t line[] = L"x";
  STARTUPINFOW si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  ASSERT_FALSE(CreateProcessW(L"", line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  const DWORD emptyNameError = GetLastError();

  struct Case {
    const char* what;
    std::vector<format::Record> records;
    DWORD error;
  };
  const Case cases[] = {
      {"a first file that is no program", {{u"app.exe", "just some text\r\n"}, {u"b.txt", "b"}}, ERROR_BAD_EXE_FORMAT},
      {"an archive without files", {}, emptyNameError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::wstring dir = freshDir(L"child-fail");
    const std::wstring launcher = makeChildLauncher(dir, L"app.exe", c.records);
    RunOptions o;
    o.commandLine = quoteArgument(launcher);
    const RunResult r = runProcess(o);
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.exitCode, 2u);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, launchFailureReport(c.error));
  }
}

TEST(ChildInheritance, TheChildWritesToTheLaunchersOwnStandardHandlesOfAnyKind) {
  const std::wstring dir = freshDir(L"child-handles");
  const std::wstring launcher = makeProbeLauncher(dir, L"app.exe");
  const std::wstring report = dir + L"\\report.txt";
  const std::vector<std::pair<std::wstring, std::wstring>> env = {
      {L"PROBE_OUT", L"out \u00fc\n"}, {L"PROBE_ERR", L"err\n"}, {L"PROBE_REPORT", report}};

  {
    SCOPED_TRACE("pipes");
    RunOptions o;
    o.commandLine = quoteArgument(launcher);
    o.setEnv = env;
    const RunResult r = runProcess(o);
    EXPECT_EQ(r.exitCode, 0u);
    EXPECT_EQ(r.out, "out \xc3\xbc\n");  // the probe writes raw bytes, no text mode
    EXPECT_EQ(r.err, "err\n");
    auto kinds = readProbeReport(report);
    EXPECT_EQ(kinds["stdin"], "pipe");
    EXPECT_EQ(kinds["stdout"], "pipe");
    EXPECT_EQ(kinds["stderr"], "pipe");
  }
  {
    SCOPED_TRACE("files");
    SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
    const std::wstring inPath = dir + L"\\in.txt", outPath = dir + L"\\out.txt", errPath = dir + L"\\err.txt";
    writeFile(inPath, "input");
    HANDLE in = CreateFileW(inPath.c_str(), GENERIC_READ, FILE_SHARE_READ, &sa, OPEN_EXISTING, 0, nullptr);
    HANDLE out = CreateFileW(outPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &sa, CREATE_ALWAYS, 0, nullptr);
    HANDLE err = CreateFileW(errPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &sa, CREATE_ALWAYS, 0, nullptr);
    RunOptions o;
    o.commandLine = quoteArgument(launcher);
    o.setEnv = env;
    const Started s = startProcess(o, in, out, err);
    CloseHandle(in);
    CloseHandle(out);
    CloseHandle(err);
    ASSERT_NE(s.process, nullptr);
    WaitForSingleObject(s.process, 60000);
    DWORD code = 1;
    GetExitCodeProcess(s.process, &code);
    CloseHandle(s.process);
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(readFile(outPath), "out \xc3\xbc\n");
    EXPECT_EQ(readFile(errPath), "err\n");
    auto kinds = readProbeReport(report);
    EXPECT_EQ(kinds["stdin"], "disk");
    EXPECT_EQ(kinds["stdout"], "disk");
    EXPECT_EQ(kinds["stderr"], "disk");
  }
  {
    SCOPED_TRACE("none");
    RunOptions o;
    o.commandLine = quoteArgument(launcher);
    o.setEnv = env;
    o.setEnv.push_back({L"PROBE_EXIT", L"0x1234"});
    o.handles = StdHandles::kNone;
    const RunResult r = runProcess(o);
    EXPECT_EQ(r.exitCode, 0x1234u);
    auto kinds = readProbeReport(report);
    EXPECT_EQ(kinds["stdin"], "null");
    EXPECT_EQ(kinds["stdout"], "null");
    EXPECT_EQ(kinds["stderr"], "null");
  }
}

TEST(ChildInheritance, TheChildRunsInTheLaunchersEnvironmentAndCurrentDirectory) {
  const std::wstring dir = freshDir(L"child-env");
  const std::wstring launcher = makeProbeLauncher(dir, L"app.exe");
  const std::wstring work = dir + L"\\work dir \u00e9";
  CreateDirectoryW(work.c_str(), nullptr);
  RunOptions o;
  o.commandLine = quoteArgument(launcher);
  o.currentDirectory = work;
  o.setEnv = {{L"PROBE_REPORT", dir + L"\\report.txt"}, {L"PROBE_MARK", L"a value with \u00fc, spaces and = signs"}};
  o.unsetEnv = {L"PROBE_ABSENT"};
  const RunResult r = runProcess(o);
  ASSERT_EQ(r.exitCode, 0u) << r.err;
  auto report = readProbeReport(dir + L"\\report.txt");
  EXPECT_EQ(widen(report["env.PROBE_MARK"]), L"a value with \u00fc, spaces and = signs");
  EXPECT_EQ(report.count("env.PROBE_ABSENT"), 0u);
  EXPECT_EQ(widen(report["cwd"]), work);
  // The launcher's own settings arrive too, beside the inherited ones.
  EXPECT_EQ(std::stoul(report["env.ORMIX_ONEFILE_PARENT"]), r.pid);
}

}  // namespace

namespace {

// The demo application as the build staged it: hello.exe, the greeter.dll
// it imports, and data files it finds through its own path.
TEST(ChildEndToEnd, AProgramWithItsOwnDllAndDataFilesRunsFromTheLauncher) {
  const std::wstring app = binDir() + L"\\..\\demo\\app";
  std::vector<format::Record> records = readTree(app);
  std::stable_partition(records.begin(), records.end(), [](const format::Record& r) { return r.name == u"hello.exe"; });
  ASSERT_EQ(records.size(), 4u);
  ASSERT_EQ(records.front().name, u"hello.exe");
  const std::wstring dir = freshDir(L"child-demo");
  const std::wstring launcher = makeChildLauncher(dir, L"hello-ormix.exe", records);
  RunOptions o;
  o.commandLine = commandLineOf(launcher, {L"first", L"second argument"});
  const RunResult r = runProcess(o);
  ASSERT_EQ(r.exitCode, 4242u) << r.err;
  const std::string unpacked = narrow(dir) + "\\unpacked";
  for (const std::string& line :
       {"Hello from greeter.dll, loaded from " + unpacked + "\\greeter.dll\r\n", "[0] " + narrow(launcher) + "\r\n",
        std::string("[1] first\r\n"), std::string("[2] second argument\r\n"),
        std::string("Unpacked next to hello.exe and found through its own path.\r\n")}) {
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
  }
}

}  // namespace
