// The real launcher, built with other extraction specs (see CMakeLists.txt),
// running the probe as its child: the extraction directory it expands, the
// ORMIX_ variables the child finds, and a spec it cannot expand.
#include <gtest/gtest.h>

#include "tests/paths/paths_test_support.h"
#include "tests/support/probe_report.h"

using namespace testsupport;
using namespace pathstest;

namespace {

// Launcher variants, by their compiled-in extraction spec.
const wchar_t* kPidTimeStub = L"ormix-paths-pid-time.exe";        // {TEMP}\ormix_paths_{PID}_{TIME}
const wchar_t* kUnknownKeyStub = L"ormix-paths-unknown-key.exe";  // {TEMP}\ormix_paths_unknown\{USER}
const wchar_t* kNonAsciiStub = L"ormix-paths-non-ascii.exe";      // {TEMP}\ormix_ünï_{PID}

std::wstring makeProbeLauncher(const std::wstring& dir, const std::wstring& exeName, const wchar_t* stub) {
  return makeLauncherFromRecords(dir, exeName, {{u"probe.exe", probeBytes()}}, binPath(stub));
}

struct LauncherRun {
  RunResult result;
  std::map<std::string, std::string> report;  // the probe's, empty when it never ran
  std::uint64_t before = 0, after = 0;        // system time around the run
};

LauncherRun runLauncher(const std::wstring& launcher, const std::wstring& commandLine, const std::wstring& reportPath,
                        const Env& env = {}, const std::wstring& currentDirectory = L"") {
  RunOptions o;
  o.application = launcher;
  o.commandLine = commandLine;
  o.currentDirectory = currentDirectory;
  o.unsetEnv = {L"ORMIX_ONEFILE_PARENT", L"ORMIX_ONEFILE_START", L"ORMIX_ONEFILE_DIRECTORY", L"ORMIX_ORIGINAL_ARGV0"};
  o.setEnv = env;
  o.setEnv.push_back({L"PROBE_REPORT", reportPath});
  DeleteFileW(reportPath.c_str());
  LauncherRun run;
  run.before = systemTimeNow();
  run.result = runProcess(o);
  run.after = systemTimeNow();
  run.report = readProbeReport(reportPath);
  return run;
}

std::wstring reported(LauncherRun& run, const std::string& key) { return widen(run.report[key]); }

}  // namespace

// "{PID}" is the launcher's own pid and "{TIME}" the stamp the child then
// finds in ORMIX_ONEFILE_START; an inherited stamp is used and passed on.
TEST(LauncherPaths, PidAndTimeNameTheExtractionDirectory) {
  const std::wstring dir = freshDir(L"pid-time");
  const std::wstring launcher = makeProbeLauncher(dir, L"app.exe", kPidTimeStub);
  for (const std::wstring inherited : {L"", L"42"}) {
    SCOPED_TRACE("inherited ORMIX_ONEFILE_START=" + narrow(inherited));
    const Env env = inherited.empty() ? Env{} : Env{{L"ORMIX_ONEFILE_START", inherited}};
    LauncherRun run = runLauncher(launcher, quoteArgument(launcher), dir + L"\\report.txt", env);
    ASSERT_EQ(run.result.exitCode, 0u) << run.result.err;
    const std::wstring start = reported(run, "env.ORMIX_ONEFILE_START");
    if (inherited.empty()) {
      expectTimeStampBetween(start, run.before, run.after);
    } else {
      EXPECT_EQ(start, inherited);
    }
    const std::wstring pid = std::to_wstring(run.result.pid);
    EXPECT_EQ(reported(run, "env.ORMIX_ONEFILE_PARENT"), pid);
    const std::wstring extraction = systemTempDir() + L"\\ormix_paths_" + pid + L"_" + start;
    EXPECT_EQ(reported(run, "module"), extraction + L"\\probe.exe");
    EXPECT_TRUE(fileExists(extraction + L"\\probe.exe"));
    removeTree(extraction);
  }
  removeTree(dir);
}

// ORMIX_ONEFILE_DIRECTORY is the short form of the launcher's directory and
// ORMIX_ORIGINAL_ARGV0 argv[0] as typed, however the launcher was started;
// inherited values of these and of ORMIX_ONEFILE_PARENT are replaced (a
// non-digit PARENT read by "{PID}" would end the launcher: it is replaced
// before the expansion).
TEST(LauncherPaths, LauncherLocationAndArgv0AsTyped) {
  const std::wstring base = freshDir(L"location");
  const std::wstring folder = L"Ormix Launcher Folder With Spaces";
  const std::wstring dir = base + L"\\" + folder;
  ASSERT_TRUE(CreateDirectoryW(dir.c_str(), nullptr));
  const std::wstring launcher = makeProbeLauncher(dir, L"app.exe", kPidTimeStub);
  const std::wstring shortDir = shortPathOf(dir);
  ASSERT_NE(shortDir, dir);
  ASSERT_NE(shortDir.back(), L'\\');
  const Env inherited = {{L"ORMIX_ONEFILE_PARENT", L"junk"},
                         {L"ORMIX_ONEFILE_DIRECTORY", L"C:\\inherited"},
                         {L"ORMIX_ORIGINAL_ARGV0", L"inherited.exe"}};
  const struct {
    std::wstring commandLine, currentDirectory, argv0;
  } cases[] = {
      {L"\"" + folder + L"\\app.exe\" one", base, folder + L"\\app.exe"},
      {L"app one", dir, L"app"},
      {L"\"app.exe\"", dir, L"app.exe"},
      {quoteArgument(launcher) + L" one", base, launcher},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(narrow(c.commandLine));
    LauncherRun run = runLauncher(launcher, c.commandLine, base + L"\\report.txt", inherited, c.currentDirectory);
    ASSERT_EQ(run.result.exitCode, 0u) << run.result.err;
    EXPECT_EQ(reported(run, "env.ORMIX_ONEFILE_DIRECTORY"), shortDir);
    EXPECT_EQ(reported(run, "env.ORMIX_ORIGINAL_ARGV0"), c.argv0);
    EXPECT_EQ(reported(run, "env.ORMIX_ONEFILE_PARENT"), std::to_wstring(run.result.pid));
    const std::wstring module = reported(run, "module");
    removeTree(module.substr(0, module.rfind(L'\\')));
  }
  removeTree(base);
}

// The template in the message, on a piped standard error, then the abort;
// nothing extracted and no child. The failure is reported before the
// attached data's header is looked at.
TEST(LauncherPaths, UnknownKeyIsReportedWithTheTemplate) {
  const std::wstring dir = freshDir(L"unknown-key");
  const std::wstring partial = systemTempDir() + L"\\ormix_paths_unknown";
  const std::wstring launchers[] = {
      makeProbeLauncher(dir, L"app.exe", kUnknownKeyStub),
      makeLauncher(dir, L"bad-header.exe", "not attached data", binPath(kUnknownKeyStub)),
  };
  for (const std::wstring& launcher : launchers) {
    SCOPED_TRACE(narrow(launcher));
    removeTree(partial);
    LauncherRun run = runLauncher(launcher, quoteArgument(launcher), dir + L"\\report.txt");
    EXPECT_EQ(run.result.exitCode, kAbortStatus);
    EXPECT_EQ(run.result.err, textMode("Error, couldn't runtime expand spec '{TEMP}\\ormix_paths_unknown\\{USER}'.\n"));
    EXPECT_EQ(run.result.out, "");
    EXPECT_TRUE(run.report.empty());
    EXPECT_FALSE(fileExists(partial));
  }
  removeTree(dir);
}

// Non-ASCII text, braces and backslashes reach the compiled-in spec as typed
// in the build.
TEST(LauncherPaths, NonAsciiSpecSurvivesTheBuild) {
  const std::wstring dir = freshDir(L"non-ascii");
  const std::wstring launcher = makeProbeLauncher(dir, L"app.exe", kNonAsciiStub);
  LauncherRun run = runLauncher(launcher, quoteArgument(launcher), dir + L"\\report.txt");
  ASSERT_EQ(run.result.exitCode, 0u) << run.result.err;
  const std::wstring extraction = systemTempDir() + L"\\ormix_\u00fcn\u00ef_" + std::to_wstring(run.result.pid);
  EXPECT_EQ(reported(run, "module"), extraction + L"\\probe.exe");
  EXPECT_TRUE(fileExists(extraction + L"\\probe.exe"));
  removeTree(extraction);
  removeTree(dir);
}
