// The removal of the application's versions that no launcher runs, under
// Wine: real launchers packed by the real packer into one versions folder
// ({PROGRAM_DIR}\cache\{VERSION}), each version a small application of the
// test's own (the probe and a few files, one of them saying which version
// it is), run in turn. A start tidies up only while its application runs,
// so the start whose tidy-up a test watches keeps its application running
// (the probe waits for a file) until what the test waits for has happened;
// and the versions are made in an order that puts what a test looks at
// before what it waits for (oldest first), so no assertion waits on the
// clock. Versions made only to be there are packed with
// --keep-old-versions (the same folder: the option is no part of the
// archive), so that their own starts remove nothing.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "format/dir_index.h"
#include "tests/packer/packer_harness.h"
#include "tests/support/fixtures.h"
#include "tests/support/process.h"
#include "tests/support/unix_links.h"

using namespace testsupport;

namespace {

constexpr std::uint32_t kChildExit = 23;
constexpr DWORD kWaitMs = 120000;
constexpr DWORD kPollMs = 20;
// How long the application of a start packed to keep old versions runs,
// time its tidy-up would have had, were there one.
constexpr DWORD kKeepingRunsMs = 2000;

std::vector<format::Record> versionFiles(int v) {
  const char16_t digit = static_cast<char16_t>(u'0' + v);
  std::vector<format::Record> files = {{u"app.exe", probeBytes()},
                                       {u"data\\version.txt", "version " + std::to_string(v)},
                                       {u"data\\deep\\shared.bin", std::string(3000, 's')},
                                       {std::u16string(u"lib\\v") + digit + u".dll", std::string(100 + v, 'l')}};
  return files;
}

std::vector<format::Record> sorted(std::vector<format::Record> records) {
  std::sort(records.begin(), records.end(),
            [](const format::Record& a, const format::Record& b) { return a.name < b.name; });
  return records;
}

bool sameTree(const std::vector<format::Record>& a, const std::vector<format::Record>& b) {
  const std::vector<format::Record> x = sorted(a), y = sorted(b);
  if (x.size() != y.size()) return false;
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (x[i].name != y[i].name || x[i].contents != y[i].contents) return false;
  }
  return true;
}

// Version `v` packed beside the others into `dir`\v<v>.exe (or v<v>-keep.exe),
// unpacking into cache\<its identifier> and the spec's `tail` below it.
std::wstring packVersion(const std::wstring& dir, int v, bool keep = false, const std::wstring& tail = L"") {
  const std::wstring app = dir + L"\\app" + std::to_wstring(v);
  if (!fileExists(app)) packertest::writeApp(app, versionFiles(v));
  const std::wstring out = dir + L"\\v" + std::to_wstring(v) + (keep ? L"-keep" : L"") + L".exe";
  std::vector<std::wstring> args = {L"pack",
                                    app,
                                    L"--main",
                                    L"app.exe",
                                    L"-o",
                                    out,
                                    L"--extraction-spec",
                                    L"{PROGRAM_DIR}\\cache\\{VERSION}" + tail,
                                    L"--level",
                                    L"3",
                                    L"--quiet"};
  if (keep) args.push_back(L"--keep-old-versions");
  const RunResult r = packertest::runPacker(args);
  EXPECT_EQ(r.exitCode, 0u) << r.err;
  return out;
}

// The folder below `cache` that holds version `v` (by its version.txt,
// `tail` below it), empty when none does.
std::wstring folderOf(const std::wstring& cache, int v, const std::wstring& tail = L"") {
  for (const std::wstring& name : packertest::entriesOf(cache)) {
    bool ok = false;
    if (readFile(cache + L"\\" + name + tail + L"\\data\\version.txt", &ok) == "version " + std::to_string(v) && ok) {
      return cache + L"\\" + name;
    }
  }
  return std::wstring();
}

RunOptions launcherRun(const std::wstring& launcher) {
  RunOptions o;
  o.commandLine = commandLineOf(launcher, {});
  o.setEnv = {{L"PROBE_EXIT", std::to_wstring(kChildExit)}};
  o.timeoutMs = kWaitMs;
  return o;
}

void runToEnd(const std::wstring& launcher, DWORD childRunsMs = 0) {
  RunOptions o = launcherRun(launcher);
  if (childRunsMs > 0) o.setEnv.push_back({L"PROBE_SLEEP_MS", std::to_wstring(childRunsMs)});
  const RunResult r = runProcess(o);
  EXPECT_EQ(r.exitCode, kChildExit) << narrow(launcher) << ": " << r.err;
}

// A start whose application runs until `finish`.
struct Running {
  HANDLE process = nullptr;
  std::wstring end;
};

Running startRunning(const std::wstring& launcher, const std::wstring& dir, const std::wstring& tag) {
  Running r;
  const std::wstring ready = dir + L"\\" + tag + L".ready";
  r.end = dir + L"\\" + tag + L".end";
  RunOptions o = launcherRun(launcher);
  o.handles = StdHandles::kNone;
  o.setEnv.push_back({L"PROBE_READY", ready});
  o.setEnv.push_back({L"PROBE_UNTIL", r.end});
  const Started started = startProcess(o, nullptr, nullptr, nullptr);
  EXPECT_NE(started.process, nullptr) << "error " << started.error;
  r.process = started.process;
  while (r.process != nullptr && !fileExists(ready) && WaitForSingleObject(r.process, kPollMs) == WAIT_TIMEOUT) {}
  EXPECT_TRUE(fileExists(ready)) << narrow(launcher) << ": the application never ran";
  return r;
}

// Lets the application end; the launcher's status is still the child's.
void finish(Running* r) {
  if (r->process == nullptr) return;
  EXPECT_TRUE(writeFile(r->end, ""));
  EXPECT_EQ(WaitForSingleObject(r->process, kWaitMs), WAIT_OBJECT_0);
  DWORD code = 0;
  GetExitCodeProcess(r->process, &code);
  EXPECT_EQ(code, kChildExit);
  CloseHandle(r->process);
  r->process = nullptr;
}

bool gone(const std::wstring& path) { return !fileExists(path); }

// Waits until `path` is gone, at most kWaitMs; whether it went.
bool waitUntilGone(const std::wstring& path) {
  for (DWORD waited = 0; !gone(path) && waited < kWaitMs; waited += kPollMs) Sleep(kPollMs);
  return gone(path);
}

}  // namespace

// The common case: the first version goes once a third has started, the
// second (the one before it) stays, and so does the third's own; a second
// version alone removes nothing. With a spec whose version folder holds
// the extraction directory below it, the version's folder goes with it.
TEST(OldVersions, AThirdVersionRemovesTheFirstAndKeepsTheSecond) {
  for (const std::wstring tail : {L"", L"\\bin"}) {
    SCOPED_TRACE("{VERSION}" + narrow(tail));
    const std::wstring dir = freshDir(L"old-versions-third");
    const std::wstring cache = dir + L"\\cache";
    const std::wstring v1 = packVersion(dir, 1, false, tail), v2 = packVersion(dir, 2, false, tail),
                       v3 = packVersion(dir, 3, false, tail);
    runToEnd(v1);
    Running second = startRunning(v2, dir, L"v2");
    const std::wstring f1 = folderOf(cache, 1, tail), f2 = folderOf(cache, 2, tail);
    ASSERT_FALSE(f1.empty());
    ASSERT_FALSE(f2.empty());
    finish(&second);
    EXPECT_TRUE(sameTree(readAppTree(f1 + tail), versionFiles(1))) << "the version before the second's start went";

    Running third = startRunning(v3, dir, L"v3");
    EXPECT_TRUE(waitUntilGone(f1)) << "the first version stayed";
    finish(&third);
    EXPECT_TRUE(sameTree(readAppTree(f2 + tail), versionFiles(2)));
    const std::wstring f3 = folderOf(cache, 3, tail);
    ASSERT_FALSE(f3.empty());
    EXPECT_TRUE(sameTree(readAppTree(f3 + tail), versionFiles(3)));
    EXPECT_EQ(packertest::entriesOf(cache).size(), 2u);
    removeTree(dir);
  }
}

// --keep-old-versions: a start removes nothing, however long its
// application runs; the same start without it removes the oldest.
TEST(OldVersions, KeepOldVersionsRemovesNothing) {
  const std::wstring dir = freshDir(L"old-versions-keep");
  const std::wstring cache = dir + L"\\cache";
  runToEnd(packVersion(dir, 1));
  runToEnd(packVersion(dir, 2));
  const std::wstring f1 = folderOf(cache, 1), f2 = folderOf(cache, 2);
  runToEnd(packVersion(dir, 3, true), kKeepingRunsMs);
  EXPECT_TRUE(sameTree(readAppTree(f1), versionFiles(1)));
  EXPECT_TRUE(sameTree(readAppTree(f2), versionFiles(2)));
  EXPECT_EQ(packertest::entriesOf(cache).size(), 3u);
  Running removing = startRunning(packVersion(dir, 3), dir, L"v3");
  EXPECT_TRUE(waitUntilGone(f1));
  finish(&removing);
  removeTree(dir);
}

// What is not the launcher's own stays, in a version that goes: a file of
// the user's (and its folder), a file the user wrote over, whatever a link
// to a folder inside the version's folder points to, a version folder that
// is a link, a folder without an index (a first start killed before it
// wrote one), and one whose incomplete index lists no file (a start cut
// short). They are all decided before the version the test waits for
// goes: the removal takes the oldest first. What Wine can't show: a link
// to a file. Wine 8 lists one as a plain file and follows it when it is
// opened, even as itself, so a removal under Wine removes what it points
// to when that is the very file the index recorded; on Windows the link is
// opened as itself and refused.
TEST(OldVersions, WhatIsNotTheLaunchersOwnStays) {
  const std::wstring dir = freshDir(L"old-versions-others");
  const std::wstring cache = dir + L"\\cache";
  // Oldest first: a version then moved away and linked in its place, the
  // version with what is not the launcher's, the one waited for, the one
  // kept.
  runToEnd(packVersion(dir, 5, true));
  runToEnd(packVersion(dir, 1, true));
  runToEnd(packVersion(dir, 2, true));
  runToEnd(packVersion(dir, 3, true));
  const std::wstring f1 = folderOf(cache, 1), f2 = folderOf(cache, 2), f3 = folderOf(cache, 3), f5 = folderOf(cache, 5);
  ASSERT_FALSE(f1.empty() || f2.empty() || f3.empty() || f5.empty());

  ASSERT_TRUE(writeFile(f1 + L"\\data\\notes.txt", "the user's"));
  ASSERT_TRUE(writeFile(f1 + L"\\data\\version.txt", "written over by the user"));
  const std::wstring outsideLib = dir + L"\\outside-lib";
  // Moved, the folder's file keeps its file id and times: followed, the
  // link would lead to a file the index still calls the launcher's.
  ASSERT_TRUE(MoveFileW((f1 + L"\\lib").c_str(), outsideLib.c_str()));
  ASSERT_TRUE(makeUnixLink(f1 + L"\\lib", outsideLib));
  const std::wstring elsewhere = dir + L"\\elsewhere";
  ASSERT_TRUE(MoveFileW(f5.c_str(), elsewhere.c_str()));
  ASSERT_TRUE(makeUnixLink(f5, elsewhere));
  // A first start killed before its index: the files, no index.
  const std::wstring noIndex = cache + L"\\aaaaaaaaaaaa";
  packertest::writeApp(noIndex, versionFiles(6));
  // A start cut short: its files and an incomplete index of this
  // application that lists none.
  const std::wstring cutShort = cache + L"\\bbbbbbbbbbbb";
  packertest::writeApp(cutShort, versionFiles(7));
  const std::string index = readFile(f3 + L"\\.ormix-index");
  format::IndexView view;
  ASSERT_EQ(format::readIndex(reinterpret_cast<const unsigned char*>(index.data()), index.size(), &view), format::kOk);
  format::IndexHeader incomplete = view.header;
  incomplete.complete = false;
  const std::string cutIndex = format::encodeIndex(incomplete, {});
  ASSERT_TRUE(writeFile(cutShort + L"\\.ormix-index", cutIndex));

  Running removing = startRunning(packVersion(dir, 4), dir, L"v4");
  EXPECT_TRUE(waitUntilGone(f2));
  finish(&removing);

  bool ok = false;
  EXPECT_EQ(readFile(f1 + L"\\data\\notes.txt", &ok), "the user's");
  EXPECT_EQ(readFile(f1 + L"\\data\\version.txt", &ok), "written over by the user");
  EXPECT_TRUE(gone(f1 + L"\\app.exe")) << "the launcher's own file stayed";
  EXPECT_TRUE(fileExists(f1 + L"\\.ormix-index")) << "the index went though files stayed";
  EXPECT_TRUE(isLink(f1 + L"\\lib"));
  EXPECT_TRUE(sameTree(readTree(outsideLib), {{u"v1.dll", std::string(101, 'l')}})) << "a folder's link was followed";
  EXPECT_TRUE(isLink(f5));
  EXPECT_TRUE(sameTree(readAppTree(elsewhere), versionFiles(5))) << "a version folder's link was followed";
  EXPECT_TRUE(sameTree(readTree(noIndex), versionFiles(6)));
  std::vector<format::Record> cut = versionFiles(7);
  cut.push_back({format::kIndexName, cutIndex});
  EXPECT_TRUE(sameTree(readTree(cutShort), cut));
  EXPECT_TRUE(sameTree(readAppTree(f3), versionFiles(3)));
  runOnUnixNames(L"rm", L"", {f1 + L"\\lib", f5});
  for (DWORD waited = 0; fileExists(f5) && waited < kWaitMs; waited += kPollMs) Sleep(kPollMs);
  removeTree(dir);
}

// A version whose application runs is held: a start passes over it (and
// removes the one after it), and once it has ended a later start removes
// it.
TEST(OldVersions, ARunningVersionIsPassedOverAndGoesAtALaterStart) {
  const std::wstring dir = freshDir(L"old-versions-held");
  const std::wstring cache = dir + L"\\cache";
  const std::wstring v1 = packVersion(dir, 1, true);
  runToEnd(v1);
  Running first = startRunning(v1, dir, L"v1");  // its index written again: then the oldest
  runToEnd(packVersion(dir, 2, true));
  runToEnd(packVersion(dir, 3, true));
  const std::wstring f1 = folderOf(cache, 1), f2 = folderOf(cache, 2), f3 = folderOf(cache, 3);
  ASSERT_FALSE(f1.empty() || f2.empty() || f3.empty());
  const std::wstring v4 = packVersion(dir, 4);

  Running passing = startRunning(v4, dir, L"v4-first");
  EXPECT_TRUE(waitUntilGone(f2));
  finish(&passing);
  EXPECT_TRUE(sameTree(readAppTree(f1), versionFiles(1))) << "a running version was touched";
  finish(&first);

  Running later = startRunning(v4, dir, L"v4-later");
  EXPECT_TRUE(waitUntilGone(f1));
  finish(&later);
  EXPECT_TRUE(sameTree(readAppTree(f3), versionFiles(3)));
  removeTree(dir);
}

// A removal cut short (the launcher ended with its application on the
// way) leaves the version's index marked incomplete, still listing the
// files, and some of them gone: a later start finishes it, though that
// index is the newest, and keeps the newest complete version instead.
TEST(OldVersions, ARemovalCutShortIsFinishedByALaterStart) {
  const std::wstring dir = freshDir(L"old-versions-cut");
  const std::wstring cache = dir + L"\\cache";
  runToEnd(packVersion(dir, 1, true));
  runToEnd(packVersion(dir, 2, true));
  const std::wstring f1 = folderOf(cache, 1), f2 = folderOf(cache, 2);
  ASSERT_FALSE(f1.empty() || f2.empty());
  std::string index = readFile(f1 + L"\\.ormix-index");
  ASSERT_FALSE(index.empty());
  format::markIndexIncomplete(reinterpret_cast<unsigned char*>(&index[0]), index.size());
  ASSERT_TRUE(writeFile(f1 + L"\\.ormix-index", index));
  ASSERT_TRUE(DeleteFileW((f1 + L"\\app.exe").c_str()));
  ASSERT_TRUE(DeleteFileW((f1 + L"\\data\\version.txt").c_str()));

  Running removing = startRunning(packVersion(dir, 3), dir, L"v3");
  EXPECT_TRUE(waitUntilGone(f1));
  finish(&removing);
  EXPECT_TRUE(sameTree(readAppTree(f2), versionFiles(2)));
  removeTree(dir);
}

// A file someone holds open with delete sharing: where the file system has
// only the classic delete (Wine 8, volumes without POSIX delete) it stays
// until it is let go, and its folders with it. The version's index stays
// too, marked incomplete, so that a later start, once the file is let go,
// finishes the version; had the index gone, nothing would ever come back
// to the folder.
TEST(OldVersions, AFileHeldOpenKeepsTheIndexForALaterStart) {
  const std::wstring dir = freshDir(L"old-versions-open");
  const std::wstring cache = dir + L"\\cache";
  runToEnd(packVersion(dir, 1, true));
  runToEnd(packVersion(dir, 2, true));
  runToEnd(packVersion(dir, 3, true));
  const std::wstring f1 = folderOf(cache, 1), f2 = folderOf(cache, 2), f3 = folderOf(cache, 3);
  ASSERT_FALSE(f1.empty() || f2.empty() || f3.empty());
  HANDLE held = CreateFileW((f1 + L"\\data\\deep\\shared.bin").c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const std::wstring v4 = packVersion(dir, 4);

  Running removing = startRunning(v4, dir, L"v4-first");
  EXPECT_TRUE(waitUntilGone(f2));  // the oldest first: the first version was decided before
  finish(&removing);
  const bool lingered = fileExists(f1 + L"\\data\\deep\\shared.bin");
  CloseHandle(held);
  if (lingered) {
    EXPECT_TRUE(fileExists(f1 + L"\\.ormix-index")) << "the index went though a held file stayed";
  }

  Running later = startRunning(v4, dir, L"v4-later");
  EXPECT_TRUE(waitUntilGone(f1)) << "the version whose file was held stayed";
  finish(&later);
  EXPECT_TRUE(sameTree(readAppTree(f3), versionFiles(3)));
  removeTree(dir);
}
