// An extraction cut short, or a tree damaged between runs, is repaired by
// the next start: the extracted tree ends byte-identical to the payload and
// the child runs on it.
//
// The kill points are drawn from a seed printed at the start; set
// ORMIX_KILL_SEED to replay a failure and ORMIX_KILL_POINTS to change how
// many points one run tries (default kDefaultKillPoints).
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <map>
#include <random>

#include "format/attached_format.h"
#include "tests/reliability/payload.h"
#include "tests/support/fixtures.h"
#include "tests/support/process.h"

using namespace testsupport;
using namespace reliability;

namespace {

constexpr int kDefaultKillPoints = 12;
constexpr std::uint32_t kChildExit = 42;
constexpr DWORD kTreeRemovalMs = 10000;
constexpr ULONGLONG kKillWaitMs = 120000;

std::uint64_t envNumber(const wchar_t* name, std::uint64_t fallback) {
  wchar_t value[64];
  const DWORD n = GetEnvironmentVariableW(name, value, 64);
  return n > 0 && n < 64 ? std::wcstoull(value, nullptr, 0) : fallback;
}

std::wstring dirOf(const std::wstring& path) { return path.substr(0, path.find_last_of(L'\\')); }

// One launcher per test program, shared by the cases of this file; its
// folder (some tens of megabytes with the extracted tree) goes at the end.
std::wstring gLauncherDir;

const std::wstring& launcher() {
  static const std::wstring path = makeCacheLauncher(gLauncherDir = freshDir(L"interrupted"), payload());
  return path;
}

struct RemoveLauncherDir : ::testing::Environment {
  void TearDown() override {
    if (gLauncherDir.empty()) return;
    endProcessesBelow(gLauncherDir);
    removeTree(gLauncherDir);
  }
};
const auto* const gRemoveLauncherDir = ::testing::AddGlobalTestEnvironment(new RemoveLauncherDir);

std::wstring manifestPath() {
  static const std::wstring path = [] {
    const std::wstring p = dirOf(launcher()) + L"\\manifest.txt";
    writeFile(p, manifestOf(payload()));
    return p;
  }();
  return path;
}

RunOptions launcherRun() {
  RunOptions o;
  o.commandLine = commandLineOf(launcher(), {});
  o.setEnv = {{L"CHECK_MANIFEST", manifestPath()}, {L"CHECK_EXIT", std::to_wstring(kChildExit)}};
  return o;
}

// An extraction directory that no longer exists. A launcher killed while it
// created its child can leave that child behind, holding its image; it may
// show in the process list only a moment later.
void removeCache(const std::wstring& cache) {
  const ULONGLONG until = GetTickCount64() + kTreeRemovalMs;
  do {
    endProcessesBelow(cache);
    removeTree(cache);
    if (!fileExists(cache)) return;
    Sleep(20);
  } while (GetTickCount64() < until);
  FAIL() << "can't remove " << narrow(cache);
}

// A start after the damage: the child runs and finds every file as packed,
// and the tree is the payload, nothing more or less.
void expectRepairedByNextStart(const std::wstring& cache) {
  const RunResult r = runProcess(launcherRun());
  ASSERT_TRUE(r.started);
  EXPECT_EQ(r.exitCode, kChildExit) << r.out << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(treeDifference(cache, payload()), "");
}

bool flipByte(const std::wstring& path, std::uint64_t offset) {
  std::string data = readFile(path);
  if (data.empty()) return false;
  data[offset % data.size()] ^= 0x5A;
  return writeFile(path, data);
}

}  // namespace

TEST(InterruptedExtraction, KilledAtRandomPointsThenRepairedByTheNextStart) {
  const std::uint64_t seed =
      envNumber(L"ORMIX_KILL_SEED", (GetTickCount64() * 2654435761ull) ^ GetCurrentProcessId());
  const int points = static_cast<int>(envNumber(L"ORMIX_KILL_POINTS", kDefaultKillPoints));
  std::printf("kill seed %llu (replay with ORMIX_KILL_SEED=%llu), %d kill points\n",
              static_cast<unsigned long long>(seed), static_cast<unsigned long long>(seed), points);
  std::fflush(stdout);
  SCOPED_TRACE("ORMIX_KILL_SEED=" + std::to_string(seed));
  std::mt19937_64 rng(seed);

  const std::wstring cache = cacheDir(dirOf(launcher()));
  const std::uint64_t total = payloadBytes(payload());
  int interrupted = 0;
  for (int point = 1; point <= points; ++point) {
    removeCache(cache);
    if (HasFatalFailure()) return;
    const std::uint64_t target = 1 + rng() % (total - 1);
    const bool damage = rng() % 2 == 0;
    const std::uint64_t damageAt = rng();

    RunOptions o = launcherRun();
    o.handles = StdHandles::kNone;
    const Started s = startProcess(o, nullptr, nullptr, nullptr);
    ASSERT_NE(s.process, nullptr) << "error " << s.error;
    bool killed = false;
    const ULONGLONG giveUp = GetTickCount64() + kKillWaitMs;
    while (WaitForSingleObject(s.process, 0) == WAIT_TIMEOUT && GetTickCount64() < giveUp) {
      if (bytesOnDisk(cache) >= target) {
        killed = TerminateProcess(s.process, 0xDEAD) != 0;
        break;
      }
    }
    ASSERT_TRUE(killed || WaitForSingleObject(s.process, 0) == WAIT_OBJECT_0) << "the launcher hangs";
    WaitForSingleObject(s.process, INFINITE);
    CloseHandle(s.process);
    // Killed after the extraction, the launcher may have been creating its
    // child, which then never starts (or it had started it, and the child is
    // still checking the tree).
    const int leftRunning = endProcessesBelow(cache);
    const std::uint64_t left = bytesOnDisk(cache);
    interrupted += killed && left < total ? 1 : 0;

    // Damage one file that the killed run left behind, complete or not.
    std::string damaged = "none";
    if (damage) {
      const auto tree = readTree(cache);
      for (std::size_t i = 0; i < tree.size(); ++i) {
        const auto& file = tree[(damageAt + i) % tree.size()];
        if (!file.contents.empty() && flipByte(cache + L"\\" + widen(format::utf8FromUtf16(file.name)), damageAt)) {
          damaged = "byte flipped in " + format::utf8FromUtf16(file.name);
          break;
        }
      }
    }
    std::printf("point %2d: kill at %9llu of %llu bytes: %s, %9llu bytes left%s; damage: %s\n", point,
                static_cast<unsigned long long>(target), static_cast<unsigned long long>(total),
                killed ? "killed" : "ended first", static_cast<unsigned long long>(left),
                leftRunning > 0 ? ", child left behind ended" : "", damaged.c_str());
    std::fflush(stdout);
    SCOPED_TRACE("kill point " + std::to_string(point) + " at " + std::to_string(target) + " bytes");
    expectRepairedByNextStart(cache);
    if (HasFailure()) return;
  }
  removeCache(cache);
  std::printf("%d of %d starts were killed inside the extraction\n", interrupted, points);
  // The payload is large enough that most kill points land mid-extraction;
  // if none did, this test showed nothing.
  EXPECT_GT(interrupted, 0);
}

// Damage done by hand to a complete tree, one case at a time: the next start
// rewrites what differs and leaves every other file untouched.
struct Damage {
  const char* what;
  const char16_t* name;  // the file (or folder) damaged
  void (*apply)(const std::wstring& path);
};

void PrintTo(const Damage& d, std::ostream* os) { *os << d.what; }

class DamagedTree : public ::testing::TestWithParam<Damage> {};

TEST_P(DamagedTree, NextStartRewritesOnlyWhatDiffers) {
  const Damage& d = GetParam();
  const std::wstring cache = cacheDir(dirOf(launcher()));
  removeCache(cache);
  ASSERT_FALSE(HasFatalFailure());
  expectRepairedByNextStart(cache);  // the cold start
  ASSERT_FALSE(HasFailure());
  std::map<std::u16string, std::uint64_t> before;
  for (const auto& r : payload()) {
    const std::wstring path = cache + L"\\" + std::wstring(r.name.begin(), r.name.end());
    before[r.name] = lastWriteTime(path);
  }
  const std::u16string damagedName = d.name;
  d.apply(cache + L"\\" + std::wstring(damagedName.begin(), damagedName.end()));
  ASSERT_NE(treeDifference(cache, payload()), "") << "the damage changed nothing";
  Sleep(20);  // so that a rewrite shows in the last-write time

  expectRepairedByNextStart(cache);
  for (const auto& r : payload()) {
    // Only the damaged file (or the files of the damaged folder) may be
    // rewritten; an empty file matches like any other and stays too.
    if (r.name.compare(0, damagedName.size(), damagedName) == 0) continue;
    const std::wstring path = cache + L"\\" + std::wstring(r.name.begin(), r.name.end());
    EXPECT_EQ(lastWriteTime(path), before[r.name]) << format::utf8FromUtf16(r.name) << " was rewritten";
  }
}

namespace {
void truncateToZero(const std::wstring& p) { writeFile(p, ""); }
void cutToHalf(const std::wstring& p) {
  const std::string data = readFile(p);
  writeFile(p, data.substr(0, data.size() / 2));
}
void flipMiddleByte(const std::wstring& p) { flipByte(p, readFile(p).size() / 2); }
void flipLastByte(const std::wstring& p) { flipByte(p, readFile(p).size() - 1); }
void appendByte(const std::wstring& p) { writeFile(p, readFile(p) + "x"); }
void deleteFile(const std::wstring& p) { DeleteFileW(p.c_str()); }
void deleteFolder(const std::wstring& p) { removeTree(p); }
}  // namespace

INSTANTIATE_TEST_SUITE_P(
    ByHand, DamagedTree,
    ::testing::Values(Damage{"TruncatedToZero", u"lib\\core.dll", truncateToZero},
                      Damage{"CutToHalf", u"data\\last.pak", cutToHalf},
                      Damage{"ByteFlipped", u"lib\\render.dll", flipMiddleByte},
                      Damage{"ChildImageByteFlipped", u"app.exe", flipLastByte},
                      Damage{"ByteAppended", u"docs\\readme.txt", appendByte},
                      Damage{"FileDeleted", u"deep\\a\\b\\c\\d\\leaf.bin", deleteFile},
                      Damage{"FolderDeleted", u"deep", deleteFolder}),
    [](const ::testing::TestParamInfo<Damage>& info) { return std::string(info.param.what); });
