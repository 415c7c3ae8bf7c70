// The extraction directory's lock, seen from outside: the test takes the
// lock a launcher would take (by the launcher's own naming) and watches real
// launchers under Wine wait for it, or not.
#include <gtest/gtest.h>

#include <cwctype>
#include <thread>

#include "archive/trust/extraction_lock.h"
#include "tests/reliability/payload.h"
#include "tests/support/fixtures.h"
#include "tests/support/process.h"

using namespace testsupport;
using namespace reliability;

namespace {

// Long enough for a launcher that did not wait to have extracted this small
// payload and started its child; a slower machine only makes the check weaker.
constexpr DWORD kMomentMs = 2000;
// How long the child runs, so that the lock's state can be seen while it runs.
constexpr DWORD kChildRunsMs = 3000;
constexpr DWORD kPollMs = 20;
constexpr DWORD kLauncherTimeoutMs = 120000;
constexpr std::uint32_t kChildExit = 23;

std::vector<format::Record> probePayload() {
  return {{u"app.exe", probeBytes()}, {u"data\\a.txt", std::string(20000, 'a')}};
}

// The named mutex the launcher takes for `directory`, not yet owned.
HANDLE openLock(const std::wstring& directory) {
  wchar_t name[launcher::kExtractionLockNameUnits];
  if (!launcher::extractionLockName(directory.c_str(), name)) return nullptr;
  return CreateMutexW(nullptr, FALSE, name);
}

std::wstring swapCase(std::wstring s) {
  for (auto& c : s) c = std::iswupper(c) ? std::towlower(c) : std::towupper(c);
  return s;
}

Started startLauncher(const std::wstring& launcher, const std::wstring& ready) {
  RunOptions o;
  o.commandLine = commandLineOf(launcher, {});
  o.handles = StdHandles::kNone;
  o.setEnv = {{L"PROBE_READY", ready},
              {L"PROBE_SLEEP_MS", std::to_wstring(kChildRunsMs)},
              {L"PROBE_EXIT", std::to_wstring(kChildExit)}};
  return startProcess(o, nullptr, nullptr, nullptr);
}

std::uint32_t waitForExit(HANDLE process) {
  if (WaitForSingleObject(process, kLauncherTimeoutMs) != WAIT_OBJECT_0) TerminateProcess(process, 0xDEAD);
  WaitForSingleObject(process, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process, &code);
  CloseHandle(process);
  return code;
}

}  // namespace

// The test holds the lock of a directory, starts a launcher on `dir`\cache,
// and sees whether it waits: it must for the same directory in any case,
// must not for another one. Once let go, it extracts, and it has given the
// lock back before its child runs (a second launcher never waits for the
// first one's application).
TEST(ExtractionLock, ALauncherWaitsWhileAnotherHoldsItsDirectorysLock) {
  struct Case {
    const char* what;
    std::wstring (*heldFor)(const std::wstring& cache);
    bool waits;
  };
  const Case cases[] = {
      {"the same spelling", [](const std::wstring& cache) { return cache; }, true},
      {"the same directory in other case", [](const std::wstring& cache) { return swapCase(cache); }, true},
      {"another directory", [](const std::wstring& cache) { return cache + L"2"; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::wstring dir = freshDir(L"lock");
    const std::wstring launcher =
        makeLauncherFromRecords(dir, L"app.exe", probePayload(), binPath(L"ormix-reliability-launcher.exe"));
    const std::wstring cache = cacheDir(dir), ready = dir + L"\\ready";
    HANDLE lock = openLock(c.heldFor(cache));
    ASSERT_NE(lock, nullptr);
    ASSERT_EQ(WaitForSingleObject(lock, 0), WAIT_OBJECT_0);

    const Started started = startLauncher(launcher, ready);
    ASSERT_NE(started.process, nullptr) << "error " << started.error;
    if (c.waits) {
      EXPECT_EQ(WaitForSingleObject(started.process, kMomentMs), static_cast<DWORD>(WAIT_TIMEOUT));
      EXPECT_FALSE(fileExists(cache)) << "extracted while the lock was held";
      EXPECT_FALSE(fileExists(ready)) << "the child ran while the lock was held";
      ReleaseMutex(lock);
      while (!fileExists(ready) && WaitForSingleObject(started.process, kPollMs) == WAIT_TIMEOUT) {}
      ASSERT_TRUE(fileExists(ready)) << "the child never ran";
      EXPECT_EQ(WaitForSingleObject(lock, 0), WAIT_OBJECT_0) << "the lock is still held while the child runs";
    }
    EXPECT_EQ(waitForExit(started.process), kChildExit);
    ReleaseMutex(lock);
    CloseHandle(lock);
    EXPECT_EQ(treeDifference(cache, probePayload()), "");
    removeTree(dir);
  }
}

// A launcher killed during its extraction leaves its lock abandoned: the
// system releases it when the owning thread ends. Here a thread of the test
// takes the lock and ends without releasing it; the launcher must take it
// over, extract, run its child and release it cleanly.
TEST(ExtractionLock, ALockWhoseOwnerEndedWithoutReleasingItDoesNotBlock) {
  const std::wstring dir = freshDir(L"abandoned");
  const std::wstring launcher =
      makeLauncherFromRecords(dir, L"app.exe", probePayload(), binPath(L"ormix-reliability-launcher.exe"));
  const std::wstring cache = cacheDir(dir);
  HANDLE lock = openLock(cache);
  ASSERT_NE(lock, nullptr);
  std::thread owner([lock] { WaitForSingleObject(lock, 0); });
  owner.join();

  RunOptions o;
  o.commandLine = commandLineOf(launcher, {});
  o.setEnv = {{L"PROBE_EXIT", std::to_wstring(kChildExit)}};
  const RunResult r = runProcess(o);
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, kChildExit) << r.err;
  EXPECT_EQ(treeDifference(cache, probePayload()), "");
  // Released by its new owner, no longer abandoned.
  EXPECT_EQ(WaitForSingleObject(lock, 0), WAIT_OBJECT_0);
  ReleaseMutex(lock);
  CloseHandle(lock);
  removeTree(dir);
}

// A lock that is never let go (any program of the same logon may hold the
// name, or a launcher may hang on a share that stopped answering) costs a
// bounded wait, not the start: the launcher then extracts without it, as
// when the lock can't be created. The test launcher waits a second where
// a shipped one waits kExtractionLockWaitMs.
TEST(ExtractionLock, ALockHeldForeverIsWaitedForABoundedTimeThenGoneWithout) {
  const std::wstring dir = freshDir(L"held");
  const std::wstring launcher =
      makeLauncherFromRecords(dir, L"app.exe", probePayload(), binPath(L"ormix-answering-launcher.exe"));
  const std::wstring cache = cacheDir(dir);
  HANDLE lock = openLock(cache);
  ASSERT_NE(lock, nullptr);
  ASSERT_EQ(WaitForSingleObject(lock, 0), WAIT_OBJECT_0);

  RunOptions o;
  o.commandLine = commandLineOf(launcher, {});
  o.setEnv = {{L"PROBE_EXIT", std::to_wstring(kChildExit)}, {L"ORMIX_TEST_LOCK_WAIT_MS", L"1000"}};
  o.timeoutMs = kLauncherTimeoutMs;
  const RunResult r = runProcess(o);
  EXPECT_FALSE(r.timedOut) << "still waiting for the lock";
  EXPECT_EQ(r.exitCode, kChildExit) << r.err;
  EXPECT_EQ(treeDifference(cache, probePayload()), "");
  ReleaseMutex(lock);
  CloseHandle(lock);
  removeTree(dir);
}
