// An extraction cut short, or a tree damaged between runs, is repaired by
// the next start: the extracted tree ends byte-identical to the payload and
// the child runs on it. The payload is packed in groups of 512 KiB, so that
// first starts, updates and repairs decode some twenty frames side by side
// on a machine of several processors.
//
// Starts are killed at random points with the launcher that keeps no index
// and with launchers the packer made, which keep one and trust stamps:
// those are killed while they extract, while they write the index (once its
// temporary file shows), and while a warm start rewrites a file changed in
// place whose last-write time was set back (so that only its change time
// tells); the start after each is made in turn by the stamp launcher and by
// a content-checking one of the same archive, which share the folder and
// its index.
//
// A killed process is waited for a bounded time, never for ever: under
// Wine a launcher killed while it creates its child may not end until that
// child, left in its start-up, is ended too, and a test that waited on it
// without a bound hung. Kills are made on what the launcher has done (bytes
// on disk, the temporary index, a file being rewritten), not after a delay
// from its start, which would mostly land in the process's start-up and
// show nothing of the launcher's own work.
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
#include "format/dir_index.h"
#include "tests/extraction/launcher_runs.h"
#include "tests/packer/packer_harness.h"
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
// The launchers' groups (see the top).
constexpr std::uint64_t kGroupBytes = 512 << 10;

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
  static const std::wstring path = makeCacheLauncher(gLauncherDir = freshDir(L"interrupted"), payload(), kGroupBytes);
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

RunOptions launcherRun(const std::wstring& exe = launcher()) {
  RunOptions o;
  o.commandLine = commandLineOf(exe, {});
  o.setEnv = {{L"CHECK_MANIFEST", manifestPath()}, {L"CHECK_EXIT", std::to_wstring(kChildExit)}};
  return o;
}

// The payload packed by the real packer twice into one folder, unpacking
// beside itself into the same cache: the same archive, so one index serves
// both, one launcher checking by stamps, one by contents.
struct PackedLaunchers {
  std::wstring stamp, content;
};
std::wstring gPackedDir;

const PackedLaunchers& packedLaunchers() {
  static const PackedLaunchers launchers = [] {
    PackedLaunchers l;
    gPackedDir = freshDir(L"interrupted-packed");
    packertest::writeApp(gPackedDir + L"\\app", payload());
    for (const wchar_t* check : {L"stamp", L"content"}) {
      const std::wstring exe = gPackedDir + L"\\" + check + L".exe";
      const RunResult r = packertest::runPacker({L"pack", gPackedDir + L"\\app", L"--main", L"app.exe", L"-o", exe,
                                                 L"--extraction-spec", L"{PROGRAM_DIR}\\cache", L"--level", L"3",
                                                 L"--group-size", L"512K", L"--reuse-check", check, L"-q"});
      EXPECT_EQ(r.exitCode, 0u) << r.err;
      (check[0] == L's' ? l.stamp : l.content) = exe;
    }
    return l;
  }();
  return launchers;
}

struct RemovePackedDir : ::testing::Environment {
  void TearDown() override {
    if (gPackedDir.empty()) return;
    endProcessesBelow(gPackedDir);
    removeTree(gPackedDir);
  }
};
const auto* const gRemovePackedDir = ::testing::AddGlobalTestEnvironment(new RemovePackedDir);

// Ends a launcher that was terminated: waits for it kEndWaitMs, then
// ends what it left below its extraction directory (a child in its
// start-up) and waits again. Fails, naming the process, if it never ends.
void endKilled(const Started& s, const std::wstring& cache) {
  DWORD waited = WaitForSingleObject(s.process, kEndWaitMs);
  if (waited != WAIT_OBJECT_0) {
    endProcessesBelow(cache);
    TerminateProcess(s.process, 0xDEAD);
    waited = WaitForSingleObject(s.process, kEndWaitMs);
  }
  CloseHandle(s.process);
  ASSERT_EQ(waited, static_cast<DWORD>(WAIT_OBJECT_0))
      << "the launcher (pid " << s.pid << ") had not ended " << 2 * kEndWaitMs / 1000
      << " s after it was terminated, its leftovers ended too";
}

// The size a folder's listing shows for `path`, or -1 when it shows none.
std::int64_t listedSize(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return -1;
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(data.nFileSizeHigh) << 32 | data.nFileSizeLow);
}

std::wstring pathIn(const std::wstring& cache, const std::u16string& name) {
  return cache + L"\\" + widen(format::utf8FromUtf16(name));
}

// The index the folder holds reads as sound and complete.
void expectCompleteIndex(const std::wstring& cache) {
  const std::string bytes = readFile(cache + L"\\" + widen(format::utf8FromUtf16(format::kIndexName)));
  format::IndexView view;
  ASSERT_EQ(format::readIndex(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), &view), format::kOk);
  EXPECT_TRUE(view.header.complete);
  EXPECT_EQ(view.header.count, payload().size());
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
void expectRepairedByNextStart(const std::wstring& cache, const std::wstring& exe = launcher()) {
  const RunResult r = runProcess(launcherRun(exe));
  ASSERT_TRUE(r.started);
  ASSERT_FALSE(r.timedOut) << "the start after the damage hangs";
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

namespace {

// Where a start is cut short.
enum class Phase {
  kExtraction,   // from an empty folder, once a drawn number of bytes is on disk
  kIndex,        // from an empty folder, once the temporary index shows
  kWarmRewrite,  // from a complete tree with an aged index and one file changed in
                 // place, its size and last-write time kept: once that file's
                 // listed size shows it being rewritten
  kUpdate,       // from a complete tree with every few files gone: once a drawn
                 // number of the bytes it writes again is on disk
};

// Which launchers a run kills and repairs with.
struct KillCase {
  const char* what;
  bool packed;  // false: the cache launcher, which keeps no index and is only killed while it extracts
};
void PrintTo(const KillCase& c, std::ostream* os) { *os << c.what; }

std::uint64_t now() {
  FILETIME t;
  GetSystemTimeAsFileTime(&t);
  return static_cast<std::uint64_t>(t.dwHighDateTime) << 32 | t.dwLowDateTime;
}

// Moves the index past the racy window of every file in the tree, as if it
// had been written 10 s from now, so that a stamp start vouches for files
// that still have the index's stamp.
void ageIndex(const std::wstring& cache) {
  extractiontest::setLastWriteTime(cache + L"\\" + widen(format::utf8FromUtf16(format::kIndexName)),
                                   now() + 100000000ull);
}

// Changes one byte of the file `name` and gives it back its size and
// last-write time, so that only its change time shows the change.
void changeInPlace(const std::wstring& cache, const std::u16string& name, std::uint64_t at) {
  const std::wstring path = pathIn(cache, name);
  const std::uint64_t was = lastWriteTime(path);
  ASSERT_TRUE(flipByte(path, at));
  extractiontest::setLastWriteTime(path, was);
}

}  // namespace

class KilledStarts : public ::testing::TestWithParam<KillCase> {};

TEST_P(KilledStarts, AtRandomPointsThenRepairedByTheNextStart) {
  const KillCase& c = GetParam();
  const std::uint64_t seed = envNumber(L"ORMIX_KILL_SEED", (GetTickCount64() * 2654435761ull) ^ GetCurrentProcessId());
  const int points = static_cast<int>(envNumber(L"ORMIX_KILL_POINTS", kDefaultKillPoints));
  std::printf("kill seed %llu (replay with ORMIX_KILL_SEED=%llu), %d kill points\n",
              static_cast<unsigned long long>(seed), static_cast<unsigned long long>(seed), points);
  std::fflush(stdout);
  SCOPED_TRACE("ORMIX_KILL_SEED=" + std::to_string(seed));
  std::mt19937_64 rng(seed);

  const std::wstring killedExe = c.packed ? packedLaunchers().stamp : launcher();
  ASSERT_FALSE(HasFailure());
  const std::wstring cache = cacheDir(dirOf(killedExe));
  const std::wstring temporaryIndex = cache + L"\\" + widen(format::utf8FromUtf16(format::kIndexTemporaryName));
  const std::uint64_t total = payloadBytes(payload());
  bool treeComplete = false;  // the last start left the tree whole, with its index
  int interrupted = 0, inIndex = 0;
  for (int point = 1; point <= points; ++point) {
    Phase phase = point % 2 == 0 ? Phase::kUpdate : Phase::kExtraction;
    if (c.packed) phase = static_cast<Phase>(rng() % 4);
    if ((phase == Phase::kWarmRewrite || phase == Phase::kUpdate) && !treeComplete) phase = Phase::kExtraction;
    // An update's files to write again: every `every`-th from `from`.
    const std::size_t every = 2 + rng() % 4;
    const std::size_t from = rng() % every;
    std::uint64_t gone = 0;
    for (std::size_t i = from; phase == Phase::kUpdate && i < payload().size(); i += every) {
      gone += payload()[i].contents.size();
    }
    if (gone < 2) {  // nothing much to write again: killed as a first start
      gone = total;
      if (phase == Phase::kUpdate) phase = Phase::kExtraction;
    }
    const std::uint64_t target = total - gone + 1 + rng() % (gone - 1);
    const bool damage = rng() % 2 == 0;
    const std::uint64_t damageAt = rng();
    const format::Record& changed = payload()[rng() % payload().size()];
    std::int64_t changedBytes = static_cast<std::int64_t>(changed.contents.size());
    if (phase == Phase::kWarmRewrite && changedBytes == 0) phase = Phase::kExtraction;
    if (phase == Phase::kWarmRewrite) {
      ageIndex(cache);
      changeInPlace(cache, changed.name, damageAt);
    } else if (phase == Phase::kUpdate && gone != total) {
      for (std::size_t i = from; i < payload().size(); i += every) {
        const std::wstring path = pathIn(cache, payload()[i].name);
        ASSERT_TRUE(DeleteFileW(path.c_str())) << narrow(path);
      }
    } else {
      removeCache(cache);
    }
    if (HasFatalFailure()) return;

    RunOptions o = launcherRun(killedExe);
    o.handles = StdHandles::kNone;
    const Started s = startProcess(o, nullptr, nullptr, nullptr);
    ASSERT_NE(s.process, nullptr) << "error " << s.error;
    bool killed = false;
    const ULONGLONG giveUp = GetTickCount64() + kKillWaitMs;
    while (WaitForSingleObject(s.process, 0) == WAIT_TIMEOUT && GetTickCount64() < giveUp) {
      const bool due = phase == Phase::kExtraction || phase == Phase::kUpdate ? bytesOnDisk(cache) >= target
                       : phase == Phase::kIndex                               ? fileExists(temporaryIndex)
                                                : listedSize(pathIn(cache, changed.name)) < changedBytes;
      if (due) {
        killed = TerminateProcess(s.process, 0xDEAD) != 0;
        break;
      }
    }
    const bool hung = !killed && WaitForSingleObject(s.process, 0) != WAIT_OBJECT_0;
    if (hung) TerminateProcess(s.process, 0xDEAD);
    endKilled(s, cache);
    ASSERT_FALSE(hung) << "the launcher hangs";
    if (HasFatalFailure()) return;
    // Killed after the extraction, the launcher may have been creating its
    // child, which then never starts (or it had started it, and the child is
    // still checking the tree).
    const int leftRunning = endProcessesBelow(cache);
    const std::uint64_t left = bytesOnDisk(cache);
    interrupted += killed && phase != Phase::kIndex && left < total ? 1 : 0;
    inIndex += killed && phase == Phase::kIndex ? 1 : 0;

    // Damage one file that the killed run left behind, complete or not.
    std::string damaged = "none";
    if (damage) {
      const auto tree = readAppTree(cache);
      for (std::size_t i = 0; i < tree.size(); ++i) {
        const auto& file = tree[(damageAt + i) % tree.size()];
        if (!file.contents.empty() && flipByte(pathIn(cache, file.name), damageAt)) {
          damaged = "byte flipped in " + format::utf8FromUtf16(file.name);
          break;
        }
      }
    }
    // A packed launcher's start is repaired in turn by the stamp launcher
    // and by the content-checking one.
    const bool byStamp = c.packed && point % 2 == 1;
    const std::wstring repairer = !c.packed ? launcher()
                                  : byStamp ? packedLaunchers().stamp
                                            : packedLaunchers().content;
    const std::string when = phase == Phase::kExtraction || phase == Phase::kUpdate
                                 ? std::string(phase == Phase::kUpdate ? "update, " : "") + "kill at " +
                                       std::to_string(target) + " of " + std::to_string(total) + " bytes"
                             : phase == Phase::kIndex
                                 ? "kill once the temporary index shows"
                                 : "kill once " + format::utf8FromUtf16(changed.name) + " is rewritten";
    std::printf("point %2d: %s: %s, %9llu bytes left%s; damage: %s; repaired by %s\n", point, when.c_str(),
                killed ? "killed" : "ended first", static_cast<unsigned long long>(left),
                leftRunning > 0 ? ", child left behind ended" : "", damaged.c_str(),
                !c.packed ? "the same"
                : byStamp ? "stamps"
                          : "contents");
    std::fflush(stdout);
    SCOPED_TRACE("kill point " + std::to_string(point) + ": " + when);
    expectRepairedByNextStart(cache, repairer);
    if (c.packed) expectCompleteIndex(cache);
    if (HasFailure()) return;
    treeComplete = true;
  }
  removeCache(cache);
  std::printf("%d of %d starts were killed inside the extraction or a rewrite, %d while writing the index\n",
              interrupted, points, inIndex);
  // The payload is large enough that most kill points land mid-extraction;
  // if none did, this test showed nothing. (Whether a kill lands inside
  // the index's short write is left to chance, and only counted.)
  EXPECT_GT(interrupted, 0);
}

INSTANTIATE_TEST_SUITE_P(InterruptedExtraction, KilledStarts,
                         ::testing::Values(KillCase{"CacheLauncher", false}, KillCase{"StampLauncher", true}),
                         [](const ::testing::TestParamInfo<KillCase>& info) { return std::string(info.param.what); });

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

INSTANTIATE_TEST_SUITE_P(ByHand, DamagedTree,
                         ::testing::Values(Damage{"TruncatedToZero", u"lib\\core.dll", truncateToZero},
                                           Damage{"CutToHalf", u"data\\last.pak", cutToHalf},
                                           Damage{"ByteFlipped", u"lib\\render.dll", flipMiddleByte},
                                           Damage{"ChildImageByteFlipped", u"app.exe", flipLastByte},
                                           Damage{"ByteAppended", u"docs\\readme.txt", appendByte},
                                           Damage{"FileDeleted", u"deep\\a\\b\\c\\d\\leaf.bin", deleteFile},
                                           Damage{"FolderDeleted", u"deep", deleteFolder}),
                         [](const ::testing::TestParamInfo<Damage>& info) { return std::string(info.param.what); });
