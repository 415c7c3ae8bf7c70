// The console control handler driven directly, in this process, against a
// real child started by launchChild: the cases that an event from outside
// cannot reach in time (before the launch, after the wait) and several
// handler threads at once beside the main thread's wait.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <string>
#include <thread>

#include "archive/extract.h"
#include "archive/reading/archive_reader.h"
#include "archive/writing/target_path.h"
#include "base/bounded_text.h"
#include "driver/child.h"
#include "driver/command_line.h"
#include "tests/support/fixtures.h"

using namespace launcher;
using namespace testsupport;

namespace {

constexpr DWORD kTerminatedStatus = 0xC000013A;
// Far below the 5000 ms grace: a handler that returns within this waited
// for nothing.
constexpr long long kPromptMs = 2000;

using Clock = std::chrono::steady_clock;

long long msSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

const DWORD kShutdownEvents[] = {CTRL_C_EVENT, CTRL_BREAK_EVENT, CTRL_CLOSE_EVENT, CTRL_LOGOFF_EVENT,
                                 CTRL_SHUTDOWN_EVENT};
const DWORD kOtherEvents[] = {3, 4, 7, 100};

class ConsoleHandler : public ::testing::Test {
 protected:
  // The probe becomes the child executable the launcher's own way: an
  // archive holding it, extracted by the extraction loop.
  static void SetUpTestSuite() {
    std::string attached, error;
    ASSERT_TRUE(format::buildAttachedData({{u"probe.exe", probeBytes()}}, format::CompressOptions(), &attached, &error))
        << error;
    static Extraction extraction;
    beginExtraction(&extraction, reinterpret_cast<const unsigned char*>(attached.data()), attached.size());
    const std::wstring directory = freshDir(L"child-handler");
    extractArchive(&extraction, directory.c_str(), kChildPathUnits);
    std::size_t units = 0;
    const char16_t* first = extractionFirstRecord(&extraction, &units);
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(tryBuildPath(childPath_, directory.c_str(), first, units));
    endExtraction(&extraction);
  }
  // The child inherits this process's environment.
  static void launchProbe(const wchar_t* sleepMs, const wchar_t* exitCode) {
    SetEnvironmentVariableW(L"PROBE_SLEEP_MS", sleepMs);
    SetEnvironmentVariableW(L"PROBE_EXIT", exitCode);
    launchChild(childPath_, buildChildCommandLine(format::MainArguments(), L""));
  }
  static void expectPromptAndUnhandled(DWORD event) {
    const auto start = Clock::now();
    EXPECT_FALSE(consoleCtrlHandler(event)) << event;
    EXPECT_LT(msSince(start), kPromptMs) << event;
  }
  static wchar_t childPath_[kPathUnits];
};

wchar_t ConsoleHandler::childPath_[kPathUnits];

TEST_F(ConsoleHandler, EventsBeforeTheLaunchAndAfterTheWaitFindNothingToDo) {
  for (DWORD event : kShutdownEvents) expectPromptAndUnhandled(event);
  launchProbe(L"0", L"7");
  EXPECT_EQ(waitForChild(), 7u);
  for (DWORD event : kShutdownEvents) expectPromptAndUnhandled(event);
}

TEST_F(ConsoleHandler, OtherEventsLeaveARunningChildAlone) {
  launchProbe(L"1500", L"0x77");
  for (DWORD event : kOtherEvents) expectPromptAndUnhandled(event);
  EXPECT_EQ(waitForChild(), 0x77u);
}

TEST_F(ConsoleHandler, EventsOnSeveralThreadsGiveOneGraceAndOneTermination) {
  launchProbe(L"60000", L"0x77");
  const auto start = Clock::now();
  BOOL firstResult = TRUE, secondResult = TRUE;
  long long firstDone = 0, secondDone = 0;
  std::thread first([&] {
    firstResult = consoleCtrlHandler(CTRL_C_EVENT);
    firstDone = msSince(start);
  });
  Sleep(200);
  std::thread second([&] {
    secondResult = consoleCtrlHandler(CTRL_CLOSE_EVENT);
    secondDone = msSince(start);
  });
  // The main thread's unbounded wait runs beside both handlers.
  EXPECT_EQ(waitForChild(), kTerminatedStatus);
  const long long waited = msSince(start);
  first.join();
  second.join();
  EXPECT_FALSE(firstResult);
  EXPECT_FALSE(secondResult);
  EXPECT_GE(waited, 4500);  // the child had its grace
  EXPECT_GE(firstDone, 4500);
  EXPECT_LT(secondDone, 9000);  // the second event added no grace of its own
  for (DWORD event : kShutdownEvents) expectPromptAndUnhandled(event);
}

}  // namespace
