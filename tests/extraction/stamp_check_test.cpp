// The extraction directory's index and the reuse check by stamps (and a
// rewritten file that has another name), with the
// real packer and real launchers under Wine, each case on every processor
// and on one (the launcher inherits the test's affinity, and checks a
// table's files on two threads only when it has two processors).
//
// Whether a start read a file shows from outside: a file held open by the
// test without any sharing can't be opened by the launcher, so a start that
// checks it by its contents fails (it can neither read nor rewrite it),
// and a start that leaves it alone by its stamp succeeds. Whether a start
// rewrote a file shows by its contents and its last-write time.
//
// A start vouches only for files whose times lie well before the index's
// own writing. Rather than wait that long, a test ages a tree by moving the
// index's last-write time forward, as if it had been written later.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "format/dir_index.h"
#include "tests/extraction/launcher_runs.h"
#include "tests/packer/packer_harness.h"
#include "tests/support/fixtures.h"
#include "tests/support/process.h"

using namespace testsupport;
using namespace extractiontest;

namespace {

const std::wstring kIndex = L"\\out\\.ormix-index";

// Two files of one size in one folder (one can be renamed over the other),
// folders two deep, a file at the top; small groups, so that the tree
// spans several frames with their record tables. In the packer's order
// (the index's): the program, then by extension and name.
std::vector<format::Record> appFiles() {
  return {
      {u"probe.exe", probeBytes()},     {u"a\\one.bin", bytes(20000, 1)}, {u"b\\c\\three.bin", bytes(30000, 3)},
      {u"a\\two.bin", bytes(20000, 2)}, {u"top.txt", bytes(5000, 4)},
  };
}

std::wstring outPath(const std::wstring& dir, const std::u16string& name) { return dir + L"\\out\\" + wide(name); }

// The real packer's launcher of `files` (written below dir\app) into
// dir\<exe>, unpacking to dir\out.
std::wstring pack(const std::wstring& dir, const std::wstring& exe, const std::vector<format::Record>& files,
                  const std::wstring& check, const std::wstring& level = L"3") {
  packertest::writeApp(dir + L"\\app", files);
  const RunResult r = packertest::runPacker({L"pack", dir + L"\\app", L"--main", L"probe.exe", L"-o", dir + L"\\" + exe,
                                             L"--extraction-spec", dir + L"\\out", L"--level", level, L"--group-size",
                                             L"48K", L"--reuse-check", check, L"-q"});
  EXPECT_EQ(r.exitCode, 0u) << r.err;
  return dir + L"\\" + exe;
}

std::uint64_t now() {
  FILETIME t;
  GetSystemTimeAsFileTime(&t);
  return static_cast<std::uint64_t>(t.dwHighDateTime) << 32 | t.dwLowDateTime;
}

// The index moved past the racy window of every file in the tree.
void age(const std::wstring& dir) { setLastWriteTime(dir + kIndex, now() + 100000000ull); }  // 10 s ahead

struct Stamp {
  std::uint64_t lastWrite = 0, change = 0, id = 0, size = 0;
  bool operator==(const Stamp& o) const {
    return lastWrite == o.lastWrite && change == o.change && id == o.id && size == o.size;
  }
};

// A file's stamp as the system gives it for the open file.
Stamp stampOf(const std::wstring& path) {
  Stamp s;
  HANDLE f = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return s;
  FILE_BASIC_INFO basic;
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileInformationByHandleEx(f, FileBasicInfo, &basic, sizeof basic) && GetFileInformationByHandle(f, &info)) {
    s.lastWrite = static_cast<std::uint64_t>(basic.LastWriteTime.QuadPart);
    s.change = static_cast<std::uint64_t>(basic.ChangeTime.QuadPart);
    s.id = static_cast<std::uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
    s.size = static_cast<std::uint64_t>(info.nFileSizeHigh) << 32 | info.nFileSizeLow;
  }
  CloseHandle(f);
  return s;
}

std::vector<Stamp> stampsOf(const std::wstring& dir, const std::vector<format::Record>& files) {
  std::vector<Stamp> out;
  for (const format::Record& f : files) out.push_back(stampOf(outPath(dir, f.name)));
  return out;
}

// The names whose files a start rewrote (their stamp is not `before`'s),
// and that the tree is byte for byte the files.
std::vector<std::u16string> rewritten(const std::wstring& dir, const std::vector<format::Record>& files,
                                      const std::vector<Stamp>& before) {
  std::vector<std::u16string> names;
  for (std::size_t i = 0; i < files.size(); ++i) {
    EXPECT_EQ(readFile(outPath(dir, files[i].name)), files[i].contents) << format::utf8FromUtf16(files[i].name);
    if (!(stampOf(outPath(dir, files[i].name)) == before[i])) names.push_back(files[i].name);
  }
  return names;
}

// The index the folder holds: sound, complete, listing every file with the
// stamp it has now.
void expectIndexOfTree(const std::wstring& dir, const std::vector<format::Record>& files) {
  const std::string bytes = readFile(dir + kIndex);
  format::IndexView view;
  ASSERT_EQ(format::readIndex(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), &view), format::kOk);
  EXPECT_TRUE(view.header.complete);
  ASSERT_EQ(view.header.count, files.size());
  // The entries stand in the archive's order, which the packer chooses.
  std::map<std::u16string, format::IndexEntry> entries;
  std::uint64_t offset = 0;
  for (std::size_t i = 0; i < files.size(); ++i) {
    char16_t name[format::kNameUnits];
    format::IndexEntry entry;
    ASSERT_TRUE(format::readIndexEntry(view, &offset, name, &entry));
    entries[std::u16string(name, entry.nameUnits)] = entry;
  }
  for (const format::Record& f : files) {
    ASSERT_EQ(entries.count(f.name), 1u) << format::utf8FromUtf16(f.name);
    const format::IndexEntry& entry = entries[f.name];
    EXPECT_EQ(entry.size, f.contents.size());
    EXPECT_EQ(entry.storedChecksum, format::checksumOf(f.contents.data(), f.contents.size()));
    const Stamp s = stampOf(outPath(dir, f.name));
    EXPECT_EQ(entry.stamp.lastWriteTime, s.lastWrite) << format::utf8FromUtf16(f.name);
    EXPECT_EQ(entry.stamp.changeTime, s.change) << format::utf8FromUtf16(f.name);
    EXPECT_EQ(entry.stamp.fileId, s.id) << format::utf8FromUtf16(f.name);
  }
  EXPECT_FALSE(fileExists(dir + L"\\out\\.ormix-index.new"));
}

// Holds `path` open without sharing while it lives: no other open succeeds.
struct Held {
  explicit Held(const std::wstring& path)
      : file(CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr)) {
    EXPECT_NE(file, INVALID_HANDLE_VALUE) << GetLastError();
  }
  ~Held() { CloseHandle(file); }
  HANDLE file;
};

// Runs `body` with this process (and so every launcher it starts) on every
// processor it has, then on one.
template <typename Body>
void onAllProcessorsAndOne(Body body) {
  DWORD_PTR own = 0, system = 0;
  ASSERT_TRUE(GetProcessAffinityMask(GetCurrentProcess(), &own, &system));
  for (const DWORD_PTR mask : {own, DWORD_PTR{1}}) {
    SCOPED_TRACE(mask == 1 ? "one processor" : "every processor");
    ASSERT_TRUE(SetProcessAffinityMask(GetCurrentProcess(), mask));
    body();
  }
  SetProcessAffinityMask(GetCurrentProcess(), own);
}

const std::string kOpenFailed = "Error, failed to open '";

}  // namespace

TEST(StampCheck, AnAgedTreeIsVouchedForWithoutOpeningAFileAndAFreshOneIsRead) {
  onAllProcessorsAndOne([] {
    const std::vector<format::Record> files = appFiles();
    const std::wstring dir = freshDir(L"stamp-vouched");
    const std::wstring launcher = pack(dir, L"app.exe", files, L"stamp");
    ASSERT_EQ(runLauncher(launcher).exitCode, kProbeExit);
    expectIndexOfTree(dir, files);
    {
      // Fresh: every file was written within the racy window of the
      // index's writing, so each is read, and the held one can't be.
      Held held(outPath(dir, u"b\\c\\three.bin"));
      const RunResult r = runLauncher(launcher);
      EXPECT_EQ(r.exitCode, 2u) << r.out << r.err;
      EXPECT_NE(r.err.find(kOpenFailed), std::string::npos) << r.err;
    }
    ASSERT_EQ(runLauncher(launcher).exitCode, kProbeExit);  // the failed start wrote nothing; it repairs nothing
    age(dir);
    const std::vector<Stamp> before = stampsOf(dir, files);
    const std::string index = readFile(dir + kIndex);
    {
      Held held(outPath(dir, u"b\\c\\three.bin"));
      const RunResult r = runLauncher(launcher);
      EXPECT_EQ(r.exitCode, kProbeExit) << r.out << r.err;
    }
    const RunResult r = runLauncher(launcher);
    EXPECT_EQ(r.exitCode, kProbeExit) << r.out << r.err;
    EXPECT_EQ(rewritten(dir, files, before), std::vector<std::u16string>());
    EXPECT_EQ(readFile(dir + kIndex), index);  // nothing to write anew
    removeTree(dir);
  });
}

TEST(StampCheck, AFileChangedAnyWayTheStampShowsIsRewrittenAndTheRestLeftAlone) {
  // Each change keeps the file's size, and each leaves some part of its
  // stamp as it was: the last-write time set back, the file id kept (in
  // place), or both times kept but the file another (replaced, renamed in).
  const std::vector<format::Record> files = appFiles();
  const struct {
    const char* what;
    void (*change)(const std::wstring& dir, const Stamp& was);
  } cases[] = {
      {"changed in place, its times moved",
       [](const std::wstring& dir, const Stamp&) {
         std::string c = readFile(outPath(dir, u"a\\one.bin"));
         c[100] ^= 1;
         ASSERT_TRUE(writeFile(outPath(dir, u"a\\one.bin"), c));
       }},
      {"changed in place, its last-write time set back",
       [](const std::wstring& dir, const Stamp& was) {
         std::string c = readFile(outPath(dir, u"a\\one.bin"));
         c[100] ^= 1;
         ASSERT_TRUE(writeFile(outPath(dir, u"a\\one.bin"), c));
         setLastWriteTime(outPath(dir, u"a\\one.bin"), was.lastWrite);
         ASSERT_EQ(stampOf(outPath(dir, u"a\\one.bin")).lastWrite, was.lastWrite);
       }},
      {"deleted",
       [](const std::wstring& dir, const Stamp&) { ASSERT_TRUE(DeleteFileW(outPath(dir, u"a\\one.bin").c_str())); }},
      {"replaced by another file of its size and last-write time",
       [](const std::wstring& dir, const Stamp& was) {
         const std::wstring other = dir + L"\\out\\a\\new.tmp";
         ASSERT_TRUE(writeFile(other, bytes(20000, 9)));
         setLastWriteTime(other, was.lastWrite);
         ASSERT_TRUE(MoveFileExW(other.c_str(), outPath(dir, u"a\\one.bin").c_str(), MOVEFILE_REPLACE_EXISTING));
       }},
      {"replaced by the other file of its folder, renamed in with its times",
       [](const std::wstring& dir, const Stamp& was) {
         const std::wstring two = outPath(dir, u"a\\two.bin");
         setLastWriteTime(two, was.lastWrite);
         ASSERT_TRUE(MoveFileExW(two.c_str(), outPath(dir, u"a\\one.bin").c_str(), MOVEFILE_REPLACE_EXISTING));
       }},
  };
  onAllProcessorsAndOne([&] {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      const std::wstring dir = freshDir(L"stamp-changed");
      const std::wstring launcher = pack(dir, L"app.exe", files, L"stamp");
      ASSERT_EQ(runLauncher(launcher).exitCode, kProbeExit);
      age(dir);
      const std::vector<Stamp> before = stampsOf(dir, files);
      c.change(dir, before[1]);
      const bool renamed = !fileExists(outPath(dir, u"a\\two.bin"));
      {
        // Every file the stamps vouch for is left unopened.
        Held held(outPath(dir, u"b\\c\\three.bin"));
        const RunResult r = runLauncher(launcher);
        EXPECT_EQ(r.exitCode, kProbeExit) << r.out << r.err;
      }
      std::vector<std::u16string> want = {u"a\\one.bin"};
      if (renamed) want.push_back(u"a\\two.bin");
      EXPECT_EQ(rewritten(dir, files, before), want);
      expectIndexOfTree(dir, files);
      removeTree(dir);
    }
  });
}

TEST(StampCheck, AnIndexThatIsDamagedForeignOrIncompleteMakesTheStartCheckContentsAndWriteItAnew) {
  const std::vector<format::Record> files = appFiles();
  const struct {
    const char* what;
    // Spoils the aged tree's index, or gives another launcher to start; the
    // default launcher when it gives none.
    std::wstring (*spoil)(const std::wstring& dir, const std::vector<format::Record>& files);
  } cases[] = {
      {"a damaged index",
       [](const std::wstring& dir, const std::vector<format::Record>&) {
         std::string index = readFile(dir + kIndex);
         index[index.size() / 2] ^= 0x10;
         EXPECT_TRUE(writeFile(dir + kIndex, index));
         age(dir);
         return std::wstring();
       }},
      {"a missing index",
       [](const std::wstring& dir, const std::vector<format::Record>&) {
         EXPECT_TRUE(DeleteFileW((dir + kIndex).c_str()));
         return std::wstring();
       }},
      {"an index of another archive (the same files packed at another level)",
       [](const std::wstring& dir, const std::vector<format::Record>& files) {
         return pack(dir, L"other.exe", files, L"stamp", L"1");
       }},
      {"an incomplete index",
       [](const std::wstring& dir, const std::vector<format::Record>&) {
         const std::string index = readFile(dir + kIndex);
         format::IndexView view;
         EXPECT_EQ(format::readIndex(reinterpret_cast<const unsigned char*>(index.data()), index.size(), &view),
                   format::kOk);
         format::IndexHeader h = view.header;
         h.complete = false;
         EXPECT_TRUE(writeFile(dir + kIndex, format::encodeIndex(h, {})));
         age(dir);
         return std::wstring();
       }},
  };
  onAllProcessorsAndOne([&] {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      const std::wstring dir = freshDir(L"stamp-fallback");
      std::wstring launcher = pack(dir, L"app.exe", files, L"stamp");
      ASSERT_EQ(runLauncher(launcher).exitCode, kProbeExit);
      age(dir);
      const std::wstring other = c.spoil(dir, files);
      if (!other.empty()) launcher = other;
      {
        Held held(outPath(dir, u"b\\c\\three.bin"));
        const RunResult r = runLauncher(launcher);
        EXPECT_EQ(r.exitCode, 2u) << r.out << r.err;
        EXPECT_NE(r.err.find(kOpenFailed), std::string::npos) << r.err;
      }
      const std::vector<Stamp> before = stampsOf(dir, files);
      const RunResult r = runLauncher(launcher);
      EXPECT_EQ(r.exitCode, kProbeExit) << r.out << r.err;
      EXPECT_EQ(rewritten(dir, files, before), std::vector<std::u16string>());
      expectIndexOfTree(dir, files);
      // The index written anew vouches once it has aged.
      age(dir);
      Held held(outPath(dir, u"b\\c\\three.bin"));
      EXPECT_EQ(runLauncher(launcher).exitCode, kProbeExit);
      removeTree(dir);
    }
  });
}

TEST(StampCheck, AStartCutShortWhileWritingTheIndexIsRepairedByTheNext) {
  // What a start killed between its first write and its new index leaves:
  // the incomplete index that took the old one's place and a temporary file
  // half written; and a file it was rewriting, of the right size by chance.
  const std::vector<format::Record> files = appFiles();
  onAllProcessorsAndOne([&] {
    for (const std::wstring& check : {std::wstring(L"stamp"), std::wstring(L"content")}) {
      SCOPED_TRACE(narrow(check));
      const std::wstring dir = freshDir(L"stamp-cut");
      const std::wstring launcher = pack(dir, L"app.exe", files, check);
      ASSERT_EQ(runLauncher(launcher).exitCode, kProbeExit);
      const std::string index = readFile(dir + kIndex);
      format::IndexView view;
      ASSERT_EQ(format::readIndex(reinterpret_cast<const unsigned char*>(index.data()), index.size(), &view),
                format::kOk);
      format::IndexHeader h = view.header;
      h.complete = false;
      ASSERT_TRUE(writeFile(dir + kIndex, format::encodeIndex(h, {})));
      ASSERT_TRUE(writeFile(dir + L"\\out\\.ormix-index.new", index.substr(0, index.size() / 3)));
      ASSERT_TRUE(writeFile(outPath(dir, u"top.txt"), std::string(5000, 'x')));
      age(dir);
      const std::vector<Stamp> before = stampsOf(dir, files);
      const RunResult r = runLauncher(launcher);
      EXPECT_EQ(r.exitCode, kProbeExit) << r.out << r.err;
      EXPECT_EQ(rewritten(dir, files, before), std::vector<std::u16string>({u"top.txt"}));
      expectIndexOfTree(dir, files);
      removeTree(dir);
    }
  });
}

// A file to rewrite that has another name (a hard link, as another
// version's folder may hold) is replaced under its own name, never emptied
// in place: the other name keeps what it held.
namespace {
TEST(Rewrite, AFileWithAnotherNameIsReplacedNotEmptied) {
  const std::wstring dir = freshDir(L"rewrite-linked");
  const std::vector<format::Record> files = appFiles();
  const std::wstring launcher = pack(dir, L"app.exe", files, L"content");
  ASSERT_EQ(runLauncher(launcher).exitCode, kProbeExit);
  const std::wstring target = outPath(dir, u"a\\one.bin"), other = dir + L"\\other.bin";
  const std::string kept = bytes(20000, 9);  // of the same size: only its contents tell
  ASSERT_TRUE(writeFile(other, kept));
  ASSERT_TRUE(DeleteFileW(target.c_str()));
  ASSERT_TRUE(CreateHardLinkW(target.c_str(), other.c_str(), nullptr)) << GetLastError();
  const RunResult r = runLauncher(launcher);
  ASSERT_EQ(r.exitCode, kProbeExit) << r.err;
  EXPECT_TRUE(readFile(target) == files[1].contents);
  EXPECT_TRUE(readFile(other) == kept) << "the other name's file was written through";
  removeTree(dir);
}
}  // namespace

// A start about to change a file of a tree whose index says complete must
// first take that word back. Where the index can be neither replaced nor
// removed (another program holds it open without delete sharing), the
// start writes nothing and says which file it could not write.
TEST(StampCheck, AnIndexThatCanNeitherBeMarkedNorRemovedStopsTheStartBeforeItWrites) {
  const std::wstring dir = freshDir(L"stamp-index-held");
  const std::vector<format::Record> files = appFiles();
  const std::wstring launcher = pack(dir, L"held.exe", files, L"content");
  ASSERT_EQ(runLauncher(launcher).exitCode, kProbeExit);
  const std::wstring changed = outPath(dir, files.back().name);
  const std::string contents = "changed by the user";
  ASSERT_TRUE(writeFile(changed, contents));
  HANDLE held = CreateFileW((dir + kIndex).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const RunResult r = runLauncher(launcher);
  CloseHandle(held);
  EXPECT_EQ(r.exitCode, 2u) << r.out << r.err;
  EXPECT_NE(r.err.find(".ormix-index' for writing."), std::string::npos) << r.err;
  EXPECT_EQ(readFile(changed), contents) << "the start wrote under an index that still said complete";
  removeTree(dir);
}
