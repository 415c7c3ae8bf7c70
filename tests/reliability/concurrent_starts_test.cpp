// Two launchers started at once on an empty extraction directory. Nothing
// coordinates them but the sharing modes of their opens, so this asserts
// only what those guarantee: each launcher either runs its child or ends
// with one of the two messages a sharing conflict gives; the tree is whole
// once both have ended; and a later start alone leaves a verified tree.
// (Whether a child may start while the other launcher still rewrites a
// file is measured by ormix-concurrent-starts, not asserted here.)
#include <gtest/gtest.h>

#include "tests/reliability/concurrent_trial.h"
#include "tests/reliability/payload.h"
#include "tests/support/fixtures.h"

using namespace testsupport;
using namespace reliability;

namespace {

bool endedAsTheSharingModesAllow(const LauncherEnd& e) {
  switch (e.outcome) {
    case Outcome::kChildVerified:
    case Outcome::kChildSawMismatch:  // the child ran; what it saw is measured elsewhere
    case Outcome::kOpenFailed:
      return true;
    case Outcome::kLaunchFailed:
      // The child's image was open for writing by the other launcher.
      return e.err.find("([Error 32] ") != std::string::npos;
    default:
      return false;
  }
}

std::string show(const LauncherEnd& e) {
  return std::string(outcomeName(e.outcome)) + ", exit " + std::to_string(e.exitCode) + ", out '" + e.out +
         "', err '" + e.err + "'";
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
    EXPECT_TRUE(endedAsTheSharingModesAllow(t.first)) << show(t.first);
    EXPECT_TRUE(endedAsTheSharingModesAllow(t.second)) << show(t.second);
    EXPECT_EQ(t.treeAfterBoth, "");
    EXPECT_TRUE(t.repaired) << t.repairProblem;
    std::printf("+%3lu ms: %s | %s\n", offsetMs, outcomeName(t.first.outcome), outcomeName(t.second.outcome));
  }
  endProcessesBelow(cacheDir(dir));
  removeTree(dir);
}
