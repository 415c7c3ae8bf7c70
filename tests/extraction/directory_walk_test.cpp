// The directory walk, the directory cache and the extraction loop, run in
// this process with every createDirectory call recorded.
//
// The cache lives for the whole process and is never emptied, as in the
// launcher; ctest runs every case in a process of its own, and each case
// uses directory names of its own.
#include <windows.h>

#include <cstdint>
#include <deque>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

#include "archive/extract.h"
#include "archive/reading/archive_reader.h"
#include "archive/writing/directories.h"
#include "archive/writing/reuse_check.h"
#include "archive/writing/target_path.h"
#include "base/bounded_text.h"
#include "format/record_writer.h"
#include "format/attached_format.h"
#include "paths/expand_spec.h"
#include "tests/extraction/recording_directory_calls.h"
#include "tests/support/fixtures.h"

using namespace launcher;
using namespace testsupport;
using recording::takeCalls;
using recording::takePaths;
using Paths = std::vector<std::wstring>;

namespace {

// A disk in memory: a directory can be made when its parent exists or is a
// drive name; an existing one answers ERROR_ALREADY_EXISTS.
struct SimulatedDisk {
  std::set<std::wstring> directories;

  std::uint32_t create(const std::wstring& path) {
    if (directories.count(path) != 0) return ERROR_ALREADY_EXISTS;
    const std::size_t cut = path.find_last_of(L'\\');
    const std::wstring parent = cut == std::wstring::npos ? L"" : path.substr(0, cut);
    const bool parentIsDrive = parent.size() == 2 && parent[1] == L':';
    if (!parentIsDrive && directories.count(parent) == 0) return ERROR_PATH_NOT_FOUND;
    directories.insert(path);
    return 0;
  }
};

void answerFrom(SimulatedDisk& disk) {
  recording::answerWith([&disk](const std::wstring& path) { return disk.create(path); });
}

// Answers calls from a fixed list, in order.
void answerInTurn(std::deque<std::uint32_t>* answers) {
  recording::answerWith([answers](const std::wstring& path) -> std::uint32_t {
    if (answers->empty()) {
      ADD_FAILURE() << "unexpected call for " << narrow(path);
      return ERROR_ACCESS_DENIED;
    }
    const std::uint32_t answer = answers->front();
    answers->pop_front();
    return answer;
  });
}

struct Restore {
  ~Restore() { recording::answerWith(nullptr); }
};

// `root` followed by `levels` components "\a".
std::wstring nested(const std::wstring& root, std::size_t levels) {
  std::wstring path = root;
  for (std::size_t i = 0; i < levels; ++i) path += L"\\a";
  return path;
}

// The child path, built from the archive's first record after each
// extraction, as the launcher's driver does; and the extraction itself,
// owner of the cache the cases below ask directly, kept for the process as
// the launcher keeps it for its start.
wchar_t gChildPath[kPathUnits];
Extraction gExtraction;
DirectoryCache* cache() { return &gExtraction.directories; }
const wchar_t* childExecutablePath() { return gChildPath; }

// Runs the real extraction loop over `records` into `directory`, with the
// launcher's room for the child's path unless told otherwise.
void extractInProcess(const std::wstring& directory, const std::vector<format::Record>& records,
                      std::size_t childPathUnits = kChildPathUnits) {
  std::string attached, error;
  format::CompressOptions options;
  options.level = 1;
  ASSERT_TRUE(format::buildAttachedData(records, options, &attached, &error)) << error;
  beginExtraction(&gExtraction, reinterpret_cast<const unsigned char*>(attached.data()), attached.size());
  extractArchive(&gExtraction, directory.c_str(), childPathUnits);
  std::size_t units = 0;
  const char16_t* first = extractionFirstRecord(&gExtraction, &units);
  gChildPath[0] = 0;
  if (first != nullptr) {
    ASSERT_TRUE(tryBuildPath(gChildPath, directory.c_str(), first, units));
  }
  endExtraction(&gExtraction);
}

constexpr std::uint64_t kOldStamp = 126227808000000000ull;  // 2001-01-01

void setLastWriteTime(const std::wstring& path, std::uint64_t stamp) {
  HANDLE file = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  FILETIME time = {static_cast<DWORD>(stamp), static_cast<DWORD>(stamp >> 32)};
  EXPECT_TRUE(SetFileTime(file, nullptr, nullptr, &time));
  CloseHandle(file);
}

// Matches standard error that holds `text` (gtest's own regular
// expressions are too plain for a 4095-unit path full of backslashes).
class ContainsText : public ::testing::MatcherInterface<const std::string&> {
 public:
  explicit ContainsText(std::string text) : text_(std::move(text)) {}
  bool MatchAndExplain(const std::string& s, ::testing::MatchResultListener*) const override {
    return s.find(text_) != std::string::npos;
  }
  void DescribeTo(std::ostream* os) const override { *os << "contains \"" << text_ << "\""; }

 private:
  std::string text_;
};

::testing::Matcher<const std::string&> containsText(const std::string& text) {
  return ::testing::MakeMatcher(new ContainsText(text));
}

// `crc` continued over `n` zero bytes, put together with zlib's
// crc32_combine so that the test reads no gigabytes of its own. Pieces stay
// at 1 GiB at most: zlib's length type has 32 bits here.
uLong appendZeros(uLong crc, std::uint64_t n) {
  const Bytef zero = 0;
  uLong block = crc32(0, &zero, 1);  // CRC-32 of 2^bit zero bytes
  for (int bit = 0; bit < 30; ++bit) {
    if ((n >> bit) & 1) crc = crc32_combine(crc, block, 1l << bit);
    block = crc32_combine(block, block, 1l << bit);
  }
  for (std::uint64_t gib = n >> 30; gib > 0; --gib) crc = crc32_combine(crc, block, 1l << 30);
  return crc;
}

}  // namespace

TEST(DirectoryWalk, MakesTheMissingLevelsTopDownAfterFailingBottomUp) {
  // X exists but is not remembered; X\a and X\a\b are missing, and the first
  // try at X\a fails as well (as a refused or contended creation would).
  Restore restore;
  const std::wstring x = L"W:\\walk\\X";
  std::deque<std::uint32_t> answers = {ERROR_PATH_NOT_FOUND, ERROR_PATH_NOT_FOUND, ERROR_ALREADY_EXISTS, 0, 0};
  answerInTurn(&answers);
  EXPECT_TRUE(ensureParentDirectories(cache(), (x + L"\\a\\b\\f").c_str()));
  EXPECT_EQ(takePaths(), (Paths{x + L"\\a\\b", x + L"\\a", x, x + L"\\a", x + L"\\a\\b"}));
  // Every level is remembered now: a second file anywhere below X needs no call.
  EXPECT_TRUE(ensureParentDirectories(cache(), (x + L"\\a\\b\\g").c_str()));
  EXPECT_TRUE(ensureParentDirectories(cache(), (x + L"\\a\\g").c_str()));
  EXPECT_TRUE(ensureParentDirectories(cache(), (x + L"\\g").c_str()));
  EXPECT_EQ(takePaths(), Paths{});
}

TEST(DirectoryWalk, OnADiskTheHighestMissingLevelIsMadeOnTheWayUp) {
  // The same file on a disk that behaves: X\a is made by its first call,
  // since its parent exists, and only X\a\b is tried twice.
  Restore restore;
  SimulatedDisk disk;
  const std::wstring x = L"W:\\disk\\X";
  disk.directories = {L"W:\\disk", x};
  answerFrom(disk);
  EXPECT_TRUE(ensureParentDirectories(cache(), (x + L"\\a\\b\\f").c_str()));
  EXPECT_EQ(takePaths(), (Paths{x + L"\\a\\b", x + L"\\a", x + L"\\a\\b"}));
  EXPECT_EQ(disk.directories.count(x + L"\\a\\b"), 1u);
}

TEST(DirectoryWalk, ThousandsOfMissingLevelsAreWalkedWithoutAStackFramePerLevel) {
  // A 4095-unit path of single-letter components. A walk that kept a
  // 4096-unit copy per level on the stack would need about 16 MiB here.
  Restore restore;
  struct Case {
    const char* what;
    std::wstring root;  // the part above the "\a" levels
    bool rootExists;    // else every creation is refused
  };
  const Case cases[] = {
      {"below an existing root", L"W:\\deep", true},
      {"every level refused, up to a relative top", L"a", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::size_t levels = (kPathUnits - 1 - c.root.size() - 2) / 2;
    const std::wstring file = nested(c.root, levels) + L"\\f";
    ASSERT_EQ(file.size(), kPathUnits - 1);

    SimulatedDisk disk;
    disk.directories = {c.root};
    if (c.rootExists) {
      answerFrom(disk);
    } else {
      recording::answerWith([](const std::wstring&) -> std::uint32_t { return ERROR_ACCESS_DENIED; });
    }
    const bool made = ensureParentDirectories(cache(), file.c_str());

    // Up from the deepest level while creation fails, then down again.
    Paths expected;
    std::size_t top = 0;  // the highest level the walk reaches
    if (c.rootExists) {
      for (std::size_t level = levels; level >= 1; --level) expected.push_back(nested(c.root, level));
      top = 1;  // root\a is made on the way up: its parent exists
    } else {
      for (std::size_t level = levels + 1; level-- > 0;) expected.push_back(nested(c.root, level));
      top = 0;  // "a" has no parent to climb to, and is tried again too
      expected.push_back(nested(c.root, 0));
    }
    for (std::size_t level = top + 1; level <= levels; ++level) expected.push_back(nested(c.root, level));
    const Paths calls = takePaths();
    EXPECT_EQ(calls.size(), expected.size());
    EXPECT_TRUE(calls == expected);
    EXPECT_EQ(made, c.rootExists);
    if (c.rootExists) {
      EXPECT_EQ(disk.directories.count(nested(c.root, levels)), 1u);
    }
  }
}

TEST(DirectoryWalk, DriveNamesAndPathsWithoutAParentNeverReachTheSystem) {
  Restore restore;
  SimulatedDisk disk;
  answerFrom(disk);
  struct Case {
    const wchar_t* path;
    bool parentsOf;  // ensureParentDirectories, else ensureDirectory
    Paths calls;
  };
  const Case cases[] = {
      {L"C:\\f", true, {}}, {L"V:\\a\\f", true, {L"V:\\a"}},
      {L"C:", false, {}},   {L"?:", false, {}},  // the letter itself is not looked at
      {L"f", true, {}},     {L"\\f", true, {}},  // a backslash in front does not count
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(narrow(c.path));
    EXPECT_TRUE(c.parentsOf ? ensureParentDirectories(cache(), c.path) : ensureDirectory(cache(), c.path));
    EXPECT_EQ(takePaths(), c.calls);
  }
}

TEST(DirectoryCache, StartsWithTheProfileFolderExactlyAsExpanded) {
  Restore restore;
  SimulatedDisk disk;  // knows no directory: any call would fail
  answerFrom(disk);
  wchar_t home[kPathUnits];
  ASSERT_TRUE(expandSpec(home, L"{HOME}", kPathUnits));
  const std::wstring profile = home;
  EXPECT_TRUE(ensureParentDirectories(cache(), (profile + L"\\f").c_str()));
  EXPECT_TRUE(ensureDirectory(cache(), profile.c_str()));
  EXPECT_EQ(takePaths(), Paths{});
  // A trailing backslash makes another string.
  ensureDirectory(cache(), (profile + L"\\").c_str());
  EXPECT_EQ(takePaths(), Paths{profile + L"\\"});
}

TEST(DirectoryCache, APathDifferingOnlyInLetterCaseIsRememberedSeparately) {
  // The real disk: Wine, like Windows, finds directories whatever their case.
  const std::wstring dir = freshDir(L"cache-case");
  std::wstring upper = dir;
  CharUpperBuffW(&upper[0], static_cast<DWORD>(upper.size()));
  ASSERT_NE(upper, dir);
  takeCalls();
  EXPECT_TRUE(ensureDirectory(cache(), dir.c_str()));
  EXPECT_TRUE(ensureDirectory(cache(), upper.c_str()));
  const std::vector<recording::Call> calls = takeCalls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].path, dir);
  EXPECT_EQ(calls[0].answer, static_cast<std::uint32_t>(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(calls[1].path, upper);
  EXPECT_EQ(calls[1].answer, static_cast<std::uint32_t>(ERROR_ALREADY_EXISTS));
  // Both forms are remembered now.
  EXPECT_TRUE(ensureDirectory(cache(), upper.c_str()));
  EXPECT_TRUE(ensureDirectory(cache(), dir.c_str()));
  EXPECT_EQ(takePaths(), Paths{});
  removeTree(dir);
}

TEST(DirectoryCache, Holds1024EntriesThenStillMakesDirectoriesWithoutRememberingThem) {
  Restore restore;
  SimulatedDisk disk;
  answerFrom(disk);
  auto directory = [](int i) { return L"M:\\d" + std::to_wstring(i); };
  // The profile folder is the first entry; 1023 more fill the cache.
  for (int i = 0; i < 1023; ++i) EXPECT_TRUE(ensureDirectory(cache(), directory(i).c_str()));
  EXPECT_EQ(takePaths().size(), 1023u);
  EXPECT_TRUE(ensureDirectory(cache(), directory(1023).c_str()));
  EXPECT_TRUE(ensureDirectory(cache(), directory(1023).c_str()));
  const std::vector<recording::Call> calls = takeCalls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].answer, 0u);
  EXPECT_EQ(calls[1].answer, static_cast<std::uint32_t>(ERROR_ALREADY_EXISTS));
  EXPECT_TRUE(ensureDirectory(cache(), directory(0).c_str()));
  EXPECT_TRUE(ensureDirectory(cache(), directory(1022).c_str()));
  EXPECT_EQ(takePaths(), Paths{});
}

TEST(DirectoryCache, ARefusedDirectoryIsNotRememberedAndIsTriedAgainAfterItsParents) {
  Restore restore;
  SimulatedDisk disk;
  const std::wstring x = L"W:\\refused";
  disk.directories = {x};
  recording::answerWith([&disk, x](const std::wstring& path) -> std::uint32_t {
    return path == x + L"\\a" ? ERROR_ACCESS_DENIED : disk.create(path);
  });
  EXPECT_FALSE(ensureParentDirectories(cache(), (x + L"\\a\\f").c_str()));
  EXPECT_EQ(takePaths(), (Paths{x + L"\\a", x, x + L"\\a"}));
  EXPECT_FALSE(ensureParentDirectories(cache(), (x + L"\\a\\f").c_str()));
  EXPECT_EQ(takePaths(), (Paths{x + L"\\a", x + L"\\a"}));
}

TEST(ExtractionLoop, AnUnchangedTreeIsLeftAloneAndNeedsNoDirectory) {
  const std::wstring dir = freshDir(L"loop-unchanged");
  const std::vector<format::Record> records = {
      {u"first.bin", "the first record"},
      {u"a\\b\\c\\deep.bin", std::string(40000, 'd')},
      {u"a\\mid.bin", "middle"},
  };
  // The tree as a previous run left it, made without the recorded call.
  for (const wchar_t* sub : {L"\\a", L"\\a\\b", L"\\a\\b\\c"}) CreateDirectoryW((dir + sub).c_str(), nullptr);
  for (const format::Record& r : records) {
    const std::wstring path = dir + L"\\" + std::wstring(r.name.begin(), r.name.end());
    ASSERT_TRUE(writeFile(path, r.contents));
    setLastWriteTime(path, kOldStamp);
  }
  takeCalls();

  extractInProcess(dir, records);
  EXPECT_EQ(takePaths(), Paths{});
  for (const format::Record& r : records) {
    EXPECT_EQ(lastWriteTime(dir + L"\\" + std::wstring(r.name.begin(), r.name.end())), kOldStamp);
  }
  // The first record's target path is the child's even though it stayed.
  EXPECT_EQ(std::wstring(childExecutablePath()), dir + L"\\first.bin");

  // A changed file is written again, and only its own directory is ensured.
  ASSERT_TRUE(writeFile(dir + L"\\a\\mid.bin", "MIDDLE"));
  extractInProcess(dir, records);
  const std::vector<recording::Call> calls = takeCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].path, dir + L"\\a");
  EXPECT_EQ(calls[0].answer, static_cast<std::uint32_t>(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(readFile(dir + L"\\a\\mid.bin"), "middle");
  EXPECT_EQ(lastWriteTime(dir + L"\\a\\b\\c\\deep.bin"), kOldStamp);
  removeTree(dir);
}

TEST(ReuseCheck, AFileOf4GiBAndMoreIsChecksummedOverAllItsBytes) {
  // "head", zeros up to 4 GiB, then "tail": a size cut to 32 bits would
  // checksum "head" alone. The zeros are a hole in the file, so it costs no
  // disk space.
  const std::wstring dir = freshDir(L"checksum-4gib");
  const std::wstring path = dir + L"\\huge.bin";
  constexpr std::uint64_t kTailAt = 1ull << 32;
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  EXPECT_TRUE(WriteFile(file, "head", 4, &written, nullptr));
  LARGE_INTEGER at;
  at.QuadPart = static_cast<LONGLONG>(kTailAt);
  EXPECT_TRUE(SetFilePointerEx(file, at, nullptr, FILE_BEGIN));
  EXPECT_TRUE(WriteFile(file, "tail", 4, &written, nullptr));
  CloseHandle(file);

  uLong expected = crc32(0, reinterpret_cast<const Bytef*>("head"), 4);
  expected = appendZeros(expected, kTailAt - 4);
  expected = crc32(expected, reinterpret_cast<const Bytef*>("tail"), 4);
  ASSERT_NE(expected, 0u);
  std::uint32_t checksum = 0;
  static unsigned char piece[kExistingPieceBytes];
  EXPECT_TRUE(checksumExistingFileWith(path.c_str(), kTailAt + 4, piece, nullptr, &checksum, nullptr));
  EXPECT_EQ(checksum, static_cast<std::uint32_t>(expected));
  removeTree(dir);
}

// Death tests run their statement in a fresh copy of this program, which
// repeats the test body up to the statement: everything the statement uses is
// therefore computed the same way in both copies (no process id in paths).
TEST(TargetPathDeathTest, HoldsUpTo4095UnitsAndAbortsSilentlyBeyond) {
  // A launcher can't reach such a target path: its first target path must fit
  // the child executable path (1023 units), which bounds the extraction
  // directory. So the long extraction runs with room for a child's path of
  // the target path's own size, and takes the boundary.
  wchar_t temp[MAX_PATH + 1];
  GetTempPathW(MAX_PATH + 1, temp);
  const std::wstring base = std::wstring(temp) + L"ormix-tests\\target-path-boundary";
  std::wstring longDir = base;
  while (longDir.size() < 3100) longDir += L"\\" + std::wstring(200, L'd');

  struct Case {
    std::size_t units;  // of the target path
    bool accepted;
  };
  for (const Case c : {Case{kPathUnits - 1, true}, Case{kPathUnits, false}}) {
    SCOPED_TRACE(c.units);
    // Components stay below the 255 bytes a Linux name may have.
    std::wstring name;
    const std::size_t nameUnits = c.units - longDir.size() - 1;
    ASSERT_LE(nameUnits, format::kMaxNameUnits);
    while (name.size() + 201 < nameUnits) name += std::wstring(200, L'n') + L"\\";
    name += std::wstring(nameUnits - name.size(), L'f');
    const std::wstring target = longDir + L"\\" + name;
    ASSERT_EQ(target.size(), c.units);
    auto run = [&] { extractInProcess(longDir, {{std::u16string(name.begin(), name.end()), "long"}}, kPathUnits); };
    removeTree(base);
    if (c.accepted) {
      // Accepted: the path goes on to the open for writing, which Wine can't
      // carry out (its C: lies below the prefix, so the Linux path is longer
      // than Linux allows), and that failure names the whole target path.
      EXPECT_EXIT(run(), ::testing::ExitedWithCode(2),
                  containsText("Error, failed to open '" + narrow(target) + "' for writing."));
    } else {
      EXPECT_EXIT(
          run(), [](int status) { return static_cast<std::uint32_t>(status) == silentAbortStatus(); },
          ::testing::Eq(std::string()));
    }
    removeTree(base);
  }
}
