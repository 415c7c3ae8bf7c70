// Two launchers started at once on an empty extraction directory. The
// extraction directory's lock lets one of them extract at a time (its own
// tests are in extraction_lock_test.cpp); this asserts what holds with or
// without it: each launcher either runs its child or ends with one of the
// two messages a sharing conflict gives; the tree is whole once both have
// ended; and a later start alone leaves a verified tree. (Whether a child
// may start while the other launcher still rewrites a file is measured by
// ormix-concurrent-starts, not asserted here.)
#include <gtest/gtest.h>

#include "tests/reliability/concurrent_trial.h"
#include "tests/reliability/payload.h"
#include "tests/support/fixtures.h"
#include "tests/support/process.h"

using namespace testsupport;
using namespace reliability;

namespace {

bool endedAsTheSharingModesAllow(const LauncherEnd& e) {
  switch (e.outcome) {
    case Outcome::kChildVerified:
    case Outcome::kChildSawMismatch:  // the child ran; what it saw is measured elsewhere
    case Outcome::kOpenFailed:
    // The child's image was open for writing by the other launcher: the
    // system refuses the image with a sharing violation (error 32), or, under
    // Wine, now and then lets the new process fail at its start (1359).
    case Outcome::kLaunchFailed: return true;
    default: return false;
  }
}

std::string show(const LauncherEnd& e) {
  return std::string(outcomeName(e.outcome)) + ", exit " + std::to_string(e.exitCode) + ", out '" + e.out + "', err '" +
         e.err + "'";
}

}  // namespace

TEST(ConcurrentStarts, EachEndsAsTheSharingModesAllowAndALaterStartRepairs) {
  const std::wstring dir = freshDir(L"concurrent");
  const std::wstring launcher = makeCacheLauncher(dir, payload());
  const std::wstring manifest = dir + L"\\manifest.txt";
  ASSERT_TRUE(writeFile(manifest, manifestOf(payload())));
  // The second launcher let go at once, within the first one's start-up, and
  // at points of its extraction.
  for (DWORD offsetMs : {0, 0, 0, 20, 60, 150, 300}) {
    SCOPED_TRACE("second start " + std::to_string(offsetMs) + " ms later");
    const Trial t = runConcurrentTrial(launcher, cacheDir(dir), manifest, payload(), offsetMs);
    ASSERT_EQ(t.setupProblem, "");
    EXPECT_TRUE(endedAsTheSharingModesAllow(t.first)) << show(t.first);
    EXPECT_TRUE(endedAsTheSharingModesAllow(t.second)) << show(t.second);
    EXPECT_EQ(t.treeAfterBoth, "");
    EXPECT_TRUE(t.repaired) << t.repairProblem;
    std::printf("+%3lu ms: %s | %s\n", offsetMs, outcomeName(t.first.outcome), outcomeName(t.second.outcome));
  }
  endProcessesBelow(cacheDir(dir));
  removeTree(dir);
}

// Two versions of one application at once, while the newer one's tidy-up
// removes the older version: the older's start races the removal of its
// own folder (before it, while it waits for the lock the removal holds, or
// after, on a folder just emptied). Each child runs on its own complete
// tree, and the older version's next start alone verifies its tree again.
TEST(ConcurrentStarts, TwoVersionsAtOnceEachRunOnItsOwnCompleteTreeWhileTheOlderIsRemoved) {
  const std::wstring dir = freshDir(L"concurrent-versions");
  const VersionLaunchers v = makeVersionLaunchers(dir, payload());
  ASSERT_TRUE(v.ready);
  // The older let go as the newer starts, and about when the newer's
  // tidy-up begins and works.
  for (DWORD offsetMs : {0, 150, 300, 450, 600, 900}) {
    SCOPED_TRACE("the older start " + std::to_string(offsetMs) + " ms later");
    const VersionsTrial t = runVersionsTrial(v, offsetMs);
    ASSERT_EQ(t.setupProblem, "");
    EXPECT_EQ(t.older.outcome, Outcome::kChildVerified) << show(t.older);
    EXPECT_EQ(t.newer.outcome, Outcome::kChildVerified) << show(t.newer);
    EXPECT_TRUE(t.repaired) << t.repairProblem;
    std::printf("+%3lu ms: older %s, newer %s; the older's folder %s\n", offsetMs, outcomeName(t.older.outcome),
                outcomeName(t.newer.outcome), olderFolderName(t.olderFolder));
  }
  endProcessesBelow(v.cache);
  removeTree(dir);
}

// Another process (say, the running application) reading a file that a start
// must rewrite: the rewrite can't open it, the start ends with the message,
// and once the reader is gone the next start repairs the file. An empty file
// held the same way matches its record like any other file, so it stops no
// start (it once did stop every start: it was rewritten by each one, since the
// reuse check could not map an empty file).
TEST(ConcurrentStarts, AFileOpenElsewhereStopsItsRewriteWithTheMessage) {
  const std::wstring dir = freshDir(L"held-open");
  const std::wstring launcher = makeCacheLauncher(dir, payload());
  const std::wstring manifest = dir + L"\\manifest.txt";
  ASSERT_TRUE(writeFile(manifest, manifestOf(payload())));
  RunOptions o;
  o.commandLine = commandLineOf(launcher, {});
  o.setEnv = {{L"CHECK_MANIFEST", manifest}, {L"CHECK_EXIT", std::to_wstring(kTrialChildExit)}};
  ASSERT_EQ(runProcess(o).exitCode, kTrialChildExit);

  const std::wstring damaged = cacheDir(dir) + L"\\lib\\strings.dll";
  ASSERT_TRUE(writeFile(damaged, "not the packed bytes"));
  // A file that must be rewritten stops the start while another program
  // holds it; an empty file that matches its record is only read, so holding
  // it stops nothing (empty files used to be rewritten on every start).
  const struct {
    std::wstring held;
    bool stopsTheStart;
  } cases[] = {{damaged, true}, {cacheDir(dir) + L"\\data\\empty.txt", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(narrow(c.held));
    HANDLE reader = CreateFileW(c.held.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    const RunResult r = runProcess(o);
    CloseHandle(reader);
    if (c.stopsTheStart) {
      EXPECT_EQ(r.exitCode, 2u);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, textMode("Error, failed to open '" + narrow(c.held) + "' for writing.\n"));
    } else {
      EXPECT_EQ(r.exitCode, kTrialChildExit) << r.err;
    }
  }
  const RunResult repaired = runProcess(o);
  EXPECT_EQ(repaired.exitCode, kTrialChildExit) << repaired.err;
  EXPECT_EQ(treeDifference(cacheDir(dir), payload()), "");
  removeTree(dir);
}
