// Console control events delivered to the real launcher while its child
// runs. The event reaches the launcher the way the system itself delivers
// one: a new thread in the process at kernelbase!CtrlRoutine, with the event
// number as its argument, which calls the registered handlers in turn and
// then the system's default handling.
#include <gtest/gtest.h>

#include <windows.h>
#include <tlhelp32.h>

#include <chrono>
#include <string>

#include "tests/child/child_fixture.h"
#include "tests/support/fixtures.h"
#include "tests/support/process.h"

using namespace testsupport;
using childtest::makeProbeLauncher;

namespace {

constexpr DWORD kTerminatedStatus = 0xC000013A;
constexpr DWORD kWaitMs = 60000;

using Clock = std::chrono::steady_clock;

long long msSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

bool deliverConsoleEvent(HANDLE process, DWORD event) {
  auto routine = reinterpret_cast<LPTHREAD_START_ROUTINE>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernelbase.dll"), "CtrlRoutine")));
  if (routine == nullptr) return false;
  HANDLE thread = CreateRemoteThread(process, nullptr, 0, routine,
                                     reinterpret_cast<void*>(static_cast<ULONG_PTR>(event)), 0, nullptr);
  if (thread == nullptr) return false;
  CloseHandle(thread);
  return true;
}

// The running child of the process `parent`, opened to wait on it and read
// its exit code.
HANDLE openChildOf(DWORD parent) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  PROCESSENTRY32W entry;
  entry.dwSize = sizeof entry;
  HANDLE child = nullptr;
  for (BOOL more = Process32FirstW(snapshot, &entry); more && child == nullptr;
       more = Process32NextW(snapshot, &entry)) {
    if (entry.th32ParentProcessID == parent) {
      child =
          OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE, FALSE, entry.th32ProcessID);
    }
  }
  CloseHandle(snapshot);
  return child;
}

DWORD exitCodeOf(HANDLE process) {
  DWORD code = 0;
  GetExitCodeProcess(process, &code);
  return code;
}

// A launcher running the probe, which has announced itself and then sleeps.
struct Running {
  HANDLE launcher = nullptr;
  HANDLE child = nullptr;
};

class ConsoleEvents : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = freshDir(L"child-events");
    launcher_ = makeProbeLauncher(dir_, L"app.exe");
  }
  void TearDown() override { stop(); }
  void stop() {
    for (HANDLE h : {running_.child, running_.launcher}) {
      if (h == nullptr) continue;
      if (WaitForSingleObject(h, 0) != WAIT_OBJECT_0) TerminateProcess(h, 1);
      CloseHandle(h);
    }
    running_ = Running();
  }
  // The launcher, and its child once the probe has announced itself.
  void start(const wchar_t* sleepMs, const wchar_t* exitCode) {
    const std::wstring ready = dir_ + L"\\ready";
    DeleteFileW(ready.c_str());
    RunOptions o;
    o.commandLine = quoteArgument(launcher_);
    o.handles = StdHandles::kNone;
    o.setEnv = {{L"PROBE_READY", ready}, {L"PROBE_SLEEP_MS", sleepMs}, {L"PROBE_EXIT", exitCode}};
    const Started s = startProcess(o, nullptr, nullptr, nullptr);
    ASSERT_NE(s.process, nullptr) << s.error;
    running_.launcher = s.process;
    const auto start = Clock::now();
    while (!fileExists(ready) && msSince(start) < kWaitMs) Sleep(20);
    ASSERT_TRUE(fileExists(ready));
    running_.child = openChildOf(s.pid);
    ASSERT_NE(running_.child, nullptr);
  }
  std::wstring dir_, launcher_;
  Running running_;
};

// Wine's default handling, which runs after the launcher's handler has
// passed the event on, ends the launcher with status 0; the launcher's
// main thread returns the child's exit code. Whichever comes first wins.
void expectLauncherStatusOneOf(HANDLE launcher, DWORD childCode) {
  const DWORD status = exitCodeOf(launcher);
  EXPECT_TRUE(status == childCode || status == 0) << std::hex << status;
}

TEST_F(ConsoleEvents, AChildThatEndsWithinTheGraceKeepsItsOwnExitCode) {
  const DWORD events[] = {CTRL_C_EVENT, CTRL_BREAK_EVENT, CTRL_CLOSE_EVENT, CTRL_LOGOFF_EVENT, CTRL_SHUTDOWN_EVENT};
  for (DWORD event : events) {
    SCOPED_TRACE(event);
    stop();
    start(L"2000", L"0x1234");
    if (HasFatalFailure()) return;
    ASSERT_TRUE(deliverConsoleEvent(running_.launcher, event));
    ASSERT_EQ(WaitForSingleObject(running_.launcher, kWaitMs), WAIT_OBJECT_0);
    // The handler held the launcher until its child had ended by itself.
    EXPECT_EQ(WaitForSingleObject(running_.child, 0), WAIT_OBJECT_0);
    WaitForSingleObject(running_.child, kWaitMs);
    EXPECT_EQ(exitCodeOf(running_.child), 0x1234u);
    expectLauncherStatusOneOf(running_.launcher, 0x1234);
  }
}

TEST_F(ConsoleEvents, AChildThatIgnoresTwoEventsIsTerminatedOnceAfterTheGrace) {
  start(L"60000", L"0x1234");
  if (HasFatalFailure()) return;
  const auto sent = Clock::now();
  ASSERT_TRUE(deliverConsoleEvent(running_.launcher, CTRL_BREAK_EVENT));
  Sleep(200);
  ASSERT_TRUE(deliverConsoleEvent(running_.launcher, CTRL_C_EVENT));
  ASSERT_EQ(WaitForSingleObject(running_.child, kWaitMs), WAIT_OBJECT_0);
  EXPECT_GE(msSince(sent), 4500);
  EXPECT_EQ(exitCodeOf(running_.child), kTerminatedStatus);
  ASSERT_EQ(WaitForSingleObject(running_.launcher, kWaitMs), WAIT_OBJECT_0);
  expectLauncherStatusOneOf(running_.launcher, kTerminatedStatus);
}

}  // namespace
