// A new version started from the one before it, with the real packer and
// real launchers under Wine: launchers packed with the spec
// <dir>\versions\{VERSION}, so that each build unpacks into a folder of its
// own beside the others, of the tests' small application (a program that
// loads its DLL and reads its data file, the DLL in two builds, data files).
//
// Whether a file was linked shows by its file id (the sibling's file's) and
// its link count (2); a file decoded has an id of its own and one link.
// A sibling's files are linked only when their stamps lie well before its
// index's writing; rather than wait, a test ages a folder by moving its
// index's last-write time ahead, as if it had been written later.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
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

using Files = std::vector<format::Record>;

std::string binFile(const std::wstring& name) { return readFile(binPath(name)); }

// The first build, and the second: its DLL and data text changed, a file
// gone, a file new, the rest as they were.
Files firstBuild() {
  return {
      {u"app.exe", binFile(L"ormix-version-child.exe")},
      {u"lib\\version_text.dll", binFile(L"ormix-version-text-1.dll")},
      {u"data\\version.txt", "data 1"},
      {u"data\\same.bin", bytes(30000, 1)},
      {u"data\\other.bin", bytes(20000, 2)},
      {u"data\\gone.bin", bytes(5000, 3)},
      {u"top.txt", bytes(4000, 4)},
  };
}
Files secondBuild(bool newDll = true) {
  return {
      {u"app.exe", binFile(L"ormix-version-child.exe")},
      {u"lib\\version_text.dll", binFile(newDll ? L"ormix-version-text-2.dll" : L"ormix-version-text-1.dll")},
      {u"data\\version.txt", "data 2, longer"},
      {u"data\\same.bin", bytes(30000, 1)},
      {u"data\\other.bin", bytes(20000, 2)},
      {u"data\\new.bin", bytes(7000, 5)},
      {u"top.txt", bytes(4000, 4)},
  };
}

// Many small files, every tenth changed in the second build.
Files manyFiles(bool second) {
  Files files = {{u"app.exe", binFile(L"ormix-version-child.exe")},
                 {u"lib\\version_text.dll", binFile(L"ormix-version-text-1.dll")},
                 {u"data\\version.txt", second ? "data 2" : "data 1"}};
  for (std::uint32_t i = 0; i < 300; ++i) {
    const std::string n = std::to_string(i);
    files.push_back({u"many\\f" + std::u16string(n.begin(), n.end()) + u".bin",
                     bytes(2000 + 97 * i, second && i % 10 == 0 ? 100000 + i : i)});
  }
  return files;
}

// The real packer's launcher of `files` into dir\<exe>, unpacking into
// dir\versions\<its version identifier>.
std::wstring pack(const std::wstring& dir, const std::wstring& exe, const Files& files, const std::wstring& check,
                  const std::wstring& stub = L"", const std::wstring& level = L"") {
  const std::wstring app = dir + L"\\app-" + exe;
  packertest::writeApp(app, files);
  std::vector<std::wstring> args = {L"pack",
                                    app,
                                    L"--main",
                                    L"app.exe",
                                    L"-o",
                                    dir + L"\\" + exe,
                                    L"--extraction-spec",
                                    dir + L"\\versions\\{VERSION}",
                                    L"--level",
                                    L"3",
                                    L"--group-size",
                                    L"24K",
                                    L"--reuse-check",
                                    check,
                                    L"-q"};
  if (!stub.empty()) args.insert(args.end(), {L"--stub", stub});
  if (!level.empty()) args.insert(args.end(), {L"--execution-level", level});
  const RunResult r = packertest::runPacker(args);
  EXPECT_EQ(r.exitCode, 0u) << r.err;
  return dir + L"\\" + exe;
}

std::set<std::wstring> versionFolders(const std::wstring& dir) {
  std::set<std::wstring> out;
  WIN32_FIND_DATAW found;
  HANDLE h = FindFirstFileW((dir + L"\\versions\\*").c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) return out;
  do {
    const std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") out.insert(dir + L"\\versions\\" + name);
  } while (FindNextFileW(h, &found));
  FindClose(h);
  return out;
}

// Runs `launcher` and gives the version folder it unpacked into (the one
// that was not there before, or the only one).
std::wstring runNew(const std::wstring& dir, const std::wstring& launcher) {
  const std::set<std::wstring> before = versionFolders(dir);
  const RunResult r = runLauncher(launcher);
  EXPECT_EQ(r.exitCode, kProbeExit) << r.out << r.err;
  for (const std::wstring& f : versionFolders(dir)) {
    if (before.count(f) == 0) return f;
  }
  ADD_FAILURE() << "no new version folder";
  return L"";
}

std::wstring at(const std::wstring& folder, const std::u16string& name) {
  return folder + L"\\" + std::wstring(name.begin(), name.end());
}

struct FileFacts {
  std::uint64_t id = 0, lastWrite = 0;
  DWORD links = 0;
};
FileFacts factsOf(const std::wstring& path) {
  FileFacts f;
  HANDLE h = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, 0, nullptr);
  BY_HANDLE_FILE_INFORMATION info;
  if (h != INVALID_HANDLE_VALUE && GetFileInformationByHandle(h, &info)) {
    f.id = static_cast<std::uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
    f.lastWrite =
        static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32 | info.ftLastWriteTime.dwLowDateTime;
    f.links = info.nNumberOfLinks;
  }
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  return f;
}

std::uint64_t now() {
  FILETIME t;
  GetSystemTimeAsFileTime(&t);
  return static_cast<std::uint64_t>(t.dwHighDateTime) << 32 | t.dwLowDateTime;
}

// The folder's index moved past the racy window of every file in it.
void age(const std::wstring& folder) { setLastWriteTime(folder + L"\\.ormix-index", now() + 100000000ull); }

// A version folder as one start left it: every file, its contents and its
// facts (to show later that nothing changed it).
struct Snapshot {
  std::map<std::u16string, FileFacts> facts;
};
Snapshot snapshot(const std::wstring& folder, const Files& files) {
  Snapshot s;
  for (const format::Record& f : files) s.facts[f.name] = factsOf(at(folder, f.name));
  return s;
}

// The folder holds `files` byte for byte and a complete index of them.
void expectTree(const std::wstring& folder, const Files& files) {
  for (const format::Record& f : files) {
    EXPECT_EQ(readFile(at(folder, f.name)), f.contents) << format::utf8FromUtf16(f.name);
  }
  const std::string index = readFile(folder + L"\\.ormix-index");
  format::IndexView view;
  ASSERT_EQ(format::readIndex(reinterpret_cast<const unsigned char*>(index.data()), index.size(), &view), format::kOk);
  EXPECT_TRUE(view.header.complete);
  EXPECT_EQ(view.header.count, files.size());
}

// The folder is as the snapshot saw it: the same files (ids and last-write
// times) with the same contents.
void expectUntouched(const std::wstring& folder, const Files& files, const Snapshot& before) {
  for (const format::Record& f : files) {
    const FileFacts now = factsOf(at(folder, f.name));
    EXPECT_EQ(now.id, before.facts.at(f.name).id) << format::utf8FromUtf16(f.name);
    EXPECT_EQ(now.lastWrite, before.facts.at(f.name).lastWrite) << format::utf8FromUtf16(f.name);
    EXPECT_EQ(readFile(at(folder, f.name)), f.contents) << format::utf8FromUtf16(f.name);
  }
}

// The names of `second` whose file in `newer` is `older`'s own file (linked);
// every other file of `newer` has one name.
std::set<std::u16string> linkedNames(const std::wstring& older, const std::wstring& newer, const Files& second) {
  std::set<std::u16string> linked;
  for (const format::Record& f : second) {
    const FileFacts mine = factsOf(at(newer, f.name));
    const FileFacts theirs = factsOf(at(older, f.name));
    if (theirs.id != 0 && mine.id == theirs.id) {
      EXPECT_EQ(mine.links, 2u) << format::utf8FromUtf16(f.name);
      linked.insert(f.name);
    } else {
      EXPECT_EQ(mine.links, 1u) << format::utf8FromUtf16(f.name);
    }
  }
  return linked;
}

// The names the two builds hold alike.
std::set<std::u16string> unchangedNames(const Files& first, const Files& second) {
  std::map<std::u16string, std::string> before;
  for (const format::Record& f : first) before[f.name] = f.contents;
  std::set<std::u16string> same;
  for (const format::Record& f : second) {
    if (before.count(f.name) != 0 && before[f.name] == f.contents) same.insert(f.name);
  }
  return same;
}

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

// Starts `launcher` with the child's report going to `report` (and, with
// `hold`, the child kept running until that file exists).
Started startVersion(const std::wstring& launcher, const std::wstring& report, const std::wstring& hold = L"") {
  RunOptions o;
  o.commandLine = commandLineOf(launcher, {});
  o.handles = StdHandles::kNone;
  o.setEnv = {{L"VERSION_CHILD_REPORT", report}};
  if (!hold.empty()) o.setEnv.push_back({L"VERSION_CHILD_HOLD", hold});
  return startProcess(o, nullptr, nullptr, nullptr);
}

std::uint32_t waitFor(const Started& s) {
  EXPECT_EQ(WaitForSingleObject(s.process, 120000), WAIT_OBJECT_0);
  DWORD code = 0;
  GetExitCodeProcess(s.process, &code);
  CloseHandle(s.process);
  return code;
}

std::string expectedReport(const std::string& dll, const std::string& data, const std::wstring& folder) {
  return dll + "|" + data + "|" + narrow(folder + L"\\app.exe");
}

}  // namespace

TEST(VersionLinks, ANewVersionLinksItsUnchangedFilesAndDecodesOnlyTheChanged) {
  for (const wchar_t* check : {L"content", L"stamp"}) {
    SCOPED_TRACE(narrow(check));
    onAllProcessorsAndOne([check] {
      const std::wstring dir = freshDir(L"links");
      const Files first = firstBuild(), second = secondBuild();
      const std::wstring v1 = runNew(dir, pack(dir, L"v1.exe", first, check));
      age(v1);
      const Snapshot before = snapshot(v1, first);
      const std::wstring launcher2 = pack(dir, L"v2.exe", second, check);
      const std::wstring v2 = runNew(dir, launcher2);
      expectTree(v2, second);
      EXPECT_EQ(linkedNames(v1, v2, second), unchangedNames(first, second));
      expectUntouched(v1, first, before);
      // Started again, each version finds its own files in place.
      const Snapshot linked = snapshot(v2, second);
      EXPECT_EQ(runLauncher(launcher2).exitCode, kProbeExit);
      expectUntouched(v2, second, linked);
      EXPECT_EQ(runLauncher(dir + L"\\v1.exe").exitCode, kProbeExit);
      expectUntouched(v1, first, before);
    });
  }
}

TEST(VersionLinks, WithTheStampCheckALinkedFileWhoseStampHeldIsLeftUnread) {
  // The first version's copy of a file held open without sharing: no start
  // can read it. Under Wine a link is made whatever the file's sharing
  // (Windows may refuse it; the file is then decoded, and the start runs
  // too). A `stamp` start that vouches for the linked file never opens it
  // and runs; a `content` start must read it and can't.
  for (const wchar_t* check : {L"stamp", L"content"}) {
    SCOPED_TRACE(narrow(check));
    const std::wstring dir = freshDir(L"links-unread");
    const Files first = firstBuild(), second = secondBuild();
    const std::wstring v1 = runNew(dir, pack(dir, L"v1.exe", first, check));
    age(v1);
    const std::wstring launcher2 = pack(dir, L"v2.exe", second, check);
    RunResult r;
    {
      HANDLE held = CreateFileW(at(v1, u"data\\same.bin").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
      ASSERT_NE(held, INVALID_HANDLE_VALUE);
      r = runLauncher(launcher2);
      CloseHandle(held);
    }
    if (std::wstring(check) == L"stamp") {
      EXPECT_EQ(r.exitCode, kProbeExit) << r.err;
    } else {
      EXPECT_EQ(r.exitCode, 2u) << r.err;
      EXPECT_NE(r.err.find("Error, failed to open '"), std::string::npos) << r.err;
    }
  }
}

TEST(VersionLinks, ASiblingFileThatChangedOrWasWrittenJustBeforeItsIndexIsNotLinked) {
  const Files first = firstBuild(), second = secondBuild();
  const std::set<std::u16string> unchanged = unchangedNames(first, second);
  // A file changed in place after its index was written (its stamp moved):
  // decoded anew, and the sibling's copy left as it is (it is the
  // sibling's start that repairs it). A folder whose index was written
  // right after its files: none of them is trusted by its stamp.
  for (const bool aged : {true, false}) {
    SCOPED_TRACE(aged ? "one file changed" : "the sibling written just now");
    const std::wstring dir = freshDir(L"links-changed");
    const std::wstring v1 = runNew(dir, pack(dir, L"v1.exe", first, L"content"));
    std::set<std::u16string> expected;
    std::string damaged;
    if (aged) {
      age(v1);
      damaged = readFile(at(v1, u"data\\same.bin"));
      damaged[100] ^= 1;
      ASSERT_TRUE(writeFile(at(v1, u"data\\same.bin"), damaged));
      expected = unchanged;
      expected.erase(u"data\\same.bin");
    }
    const std::wstring v2 = runNew(dir, pack(dir, L"v2.exe", second, L"content"));
    expectTree(v2, second);
    EXPECT_EQ(linkedNames(v1, v2, second), expected);
    if (aged) {
      EXPECT_EQ(readFile(at(v1, u"data\\same.bin")), damaged);
    }
  }
}

TEST(VersionLinks, WhereTheVolumeMakesNoLinksEveryFileIsUnpacked) {
  onAllProcessorsAndOne([] {
    const std::wstring dir = freshDir(L"links-refused");
    const Files first = firstBuild(), second = secondBuild();
    const std::wstring v1 = runNew(dir, pack(dir, L"v1.exe", first, L"stamp"));
    age(v1);
    const Snapshot before = snapshot(v1, first);
    const std::wstring v2 =
        runNew(dir, pack(dir, L"v2.exe", second, L"stamp", binPath(L"ormix-unlinking-launcher.exe")));
    expectTree(v2, second);
    EXPECT_TRUE(linkedNames(v1, v2, second).empty());
    expectUntouched(v1, first, before);
  });
}

TEST(VersionLinks, ALauncherPackedToElevateLinksNothing) {
  // A link shares the file, its contents and its descriptor, with the
  // sibling's folder, which the user may write: a launcher packed to run
  // elevated unpacks its own files, whether it runs elevated (its folder
  // guarded) or not. Under Wine every process reads as elevated and no
  // descriptor is enforced, so the test launcher answers as asked, and what
  // shows is that nothing is linked.
  const struct {
    const char* what;
    const wchar_t* elevated;
    const wchar_t* trust;
  } cases[] = {
      {"elevated, its folder guarded", L"1", L"user"},
      {"not elevated", L"0", L""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::wstring dir = freshDir(L"links-elevated");
    const Files first = firstBuild(), second = secondBuild();
    const std::wstring v1 = runNew(dir, pack(dir, L"v1.exe", first, L"content"));
    age(v1);
    const std::wstring launcher2 =
        pack(dir, L"v2.exe", second, L"content", binPath(L"ormix-answering-launcher.exe"), L"requireAdministrator");
    RunOptions o;
    o.commandLine = commandLineOf(launcher2, {});
    o.setEnv = {{L"ORMIX_TEST_ELEVATED", c.elevated}};
    if (*c.trust != 0) o.setEnv.push_back({L"ORMIX_TEST_TRUST", c.trust});
    const RunResult r = runProcess(o);
    EXPECT_EQ(r.exitCode, kProbeExit) << r.err;
    std::wstring v2;
    for (const std::wstring& f : versionFolders(dir)) {
      if (f != v1) v2 = f;
    }
    expectTree(v2, second);
    EXPECT_TRUE(linkedNames(v1, v2, second).empty());
  }
}

TEST(VersionLinks, AKilledFirstStartOfANewVersionIsRepairedByTheNext) {
  const Files first = manyFiles(false), second = manyFiles(true);
  const std::set<std::u16string> unchanged = unchangedNames(first, second);
  for (const wchar_t* check : {L"content", L"stamp"}) {
    SCOPED_TRACE(narrow(check));
    onAllProcessorsAndOne([&] {
      const std::wstring dir = freshDir(L"links-killed");
      const std::wstring v1 = runNew(dir, pack(dir, L"v1.exe", first, check));
      age(v1);
      const Snapshot before = snapshot(v1, first);
      const std::wstring launcher2 = pack(dir, L"v2.exe", second, check);
      // Killed at points from before its first link to after its last
      // file; the delays only spread the points, nothing is timed.
      for (const DWORD delay : {0u, 10u, 30u, 80u, 200u, 500u}) {
        SCOPED_TRACE(delay);
        for (const std::wstring& f : versionFolders(dir)) {
          if (f != v1) {
            removeTree(f);
            RemoveDirectoryW(f.c_str());
          }
        }
        const Started s = startVersion(launcher2, dir + L"\\report");
        ASSERT_NE(s.process, nullptr);
        Sleep(delay);
        TerminateProcess(s.process, 1);
        waitFor(s);
        // Under Wine a launcher killed while it creates its child can leave
        // that child behind, holding the test's output open; end it.
        endProcessesBelow(dir + L"\\versions");
        const RunResult r = runLauncher(launcher2);
        ASSERT_EQ(r.exitCode, kProbeExit) << r.out << r.err;
        std::wstring v2;
        for (const std::wstring& f : versionFolders(dir)) {
          if (f != v1) v2 = f;
        }
        expectTree(v2, second);
        // What the killed start linked stays linked, and the next links
        // the rest.
        EXPECT_EQ(linkedNames(v1, v2, second), unchanged);
        expectUntouched(v1, first, before);
      }
    });
  }
}

TEST(VersionLinks, TwoVersionsStartedAtOnceEachRunTheirOwnFiles) {
  onAllProcessorsAndOne([] {
    const std::wstring dir = freshDir(L"links-at-once");
    const Files first = firstBuild(), second = secondBuild();
    const std::wstring launcher1 = pack(dir, L"v1.exe", first, L"content");
    const std::wstring launcher2 = pack(dir, L"v2.exe", second, L"content");
    // Both new; then the first there before (aged, so that the second
    // links from it while the first starts again).
    for (int round = 0; round < 4; ++round) {
      SCOPED_TRACE(round);
      removeTree(dir + L"\\versions");
      if (round >= 2) age(runNew(dir, launcher1));
      const Started a = startVersion(launcher1, dir + L"\\report1");
      const Started b = startVersion(launcher2, dir + L"\\report2");
      ASSERT_NE(a.process, nullptr);
      ASSERT_NE(b.process, nullptr);
      EXPECT_EQ(waitFor(a), kProbeExit);
      EXPECT_EQ(waitFor(b), kProbeExit);
      const std::set<std::wstring> folders = versionFolders(dir);
      ASSERT_EQ(folders.size(), 2u);
      const std::string report1 = readFile(dir + L"\\report1"), report2 = readFile(dir + L"\\report2");
      std::wstring v1, v2;
      for (const std::wstring& f : folders) (report1.find(narrow(f)) != std::string::npos ? v1 : v2) = f;
      EXPECT_EQ(report1, expectedReport("dll 1", "data 1", v1));
      EXPECT_EQ(report2, expectedReport("dll 2", "data 2, longer", v2));
      expectTree(v1, first);
      expectTree(v2, second);
    }
  });
}

TEST(VersionLinks, ANewVersionStartedWhileTheOldOneRunsRunsItsOwnAndLeavesTheOldAlone) {
  // The second build's DLL changed (its own file beside the running one's),
  // or the same (linked to the very file the first has loaded).
  for (const bool newDll : {true, false}) {
    SCOPED_TRACE(newDll ? "a new DLL" : "the same DLL");
    onAllProcessorsAndOne([newDll] {
      const std::wstring dir = freshDir(L"links-running");
      const Files first = firstBuild(), second = secondBuild(newDll);
      const std::wstring v1 = runNew(dir, pack(dir, L"v1.exe", first, L"content"));
      age(v1);
      const Snapshot before = snapshot(v1, first);
      const std::wstring hold = dir + L"\\release";
      const Started running = startVersion(dir + L"\\v1.exe", dir + L"\\report1", hold);
      ASSERT_NE(running.process, nullptr);
      for (int i = 0; i < 3000 && !fileExists(hold + L".ready"); ++i) Sleep(20);
      ASSERT_TRUE(fileExists(hold + L".ready"));

      const Started started = startVersion(pack(dir, L"v2.exe", second, L"content"), dir + L"\\report2");
      ASSERT_NE(started.process, nullptr);
      EXPECT_EQ(waitFor(started), kProbeExit);
      std::wstring v2;
      for (const std::wstring& f : versionFolders(dir)) {
        if (f != v1) v2 = f;
      }
      EXPECT_EQ(readFile(dir + L"\\report2"), expectedReport(newDll ? "dll 2" : "dll 1", "data 2, longer", v2));
      expectTree(v2, second);
      EXPECT_EQ(linkedNames(v1, v2, second), unchangedNames(first, second));
      expectUntouched(v1, first, before);

      writeFile(hold, "");
      EXPECT_EQ(waitFor(running), kProbeExit);
      EXPECT_EQ(readFile(dir + L"\\report1"), expectedReport("dll 1", "data 1", v1));
      expectUntouched(v1, first, before);
    });
  }
}
