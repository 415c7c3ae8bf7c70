// The test machinery itself: a launcher made from records runs the probe
// and hands back its exit code and output.
#include <gtest/gtest.h>

#include "tests/support/fixtures.h"
#include "tests/support/probe_report.h"
#include "tests/support/process.h"

using namespace testsupport;

TEST(Smoke, LauncherRunsTheProbeAndReturnsItsExitCode) {
  const std::wstring dir = freshDir(L"smoke");
  const std::wstring launcher =
      makeLauncherFromRecords(dir, L"app.exe", {{u"probe.exe", probeBytes()}, {u"data\\a.txt", "hello"}});
  RunOptions o;
  o.commandLine = commandLineOf(launcher, {L"one", L"two words"});
  o.setEnv = {{L"PROBE_EXIT", L"0x1234"}, {L"PROBE_OUT", L"hi"}, {L"PROBE_REPORT", dir + L"\\report.txt"}};
  const RunResult r = runProcess(o);
  ASSERT_TRUE(r.started);
  EXPECT_EQ(r.exitCode, 0x1234u) << r.err;
  EXPECT_EQ(r.out, "hi");
  auto report = readProbeReport(dir + L"\\report.txt");
  EXPECT_EQ(report["argv.1"], "one");
  EXPECT_EQ(report["argv.2"], "two words");
}
