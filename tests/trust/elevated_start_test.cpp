// Elevated starts under Wine (and the hold every start keeps on its
// directory): real launchers packed by the real packer,
// built with the answering start calls (ormix-answering-launcher) so that
// a test decides whether the token is elevated and whether the folders'
// owner (under Wine always the user) counts as trusted. What Wine shows for
// real: the settings the packer writes reach the launcher, links (Unix
// symbolic links, which Wine lists as reparse points) are refused, the held
// directory can't be renamed, what is created gets its descriptor (of
// which Wine keeps only the Unix permission bits: nobody else may read),
// and the packer's warning.
#include <windows.h>

#include <aclapi.h>
#include <gtest/gtest.h>
#include <sddl.h>

#include <string>
#include <vector>

#include "tests/packer/packer_harness.h"
#include "tests/support/fixtures.h"
#include "tests/support/process.h"
#include "tests/support/unix_links.h"

using namespace testsupport;

namespace {

constexpr std::uint32_t kChildExit = 23;
constexpr DWORD kLauncherTimeoutMs = 120000;
constexpr DWORD kPollMs = 20;
// How long the child runs while the test looks at the held directory.
constexpr DWORD kChildRunsMs = 3000;

const std::vector<format::Record>& appFiles() {
  static const std::vector<format::Record> files = {
      {u"app.exe", probeBytes()}, {u"data\\a.txt", "alpha"}, {u"data\\deep\\b.dll", std::string(5000, 'b')}};
  return files;
}

// The app packed into `dir`\`name` at `level` ("" for the default,
// asInvoker), unpacking beside itself into `dir`\cache.
std::wstring packApp(const std::wstring& dir, const std::wstring& name, const std::wstring& level) {
  const std::wstring app = dir + L"\\app";
  if (!fileExists(app)) packertest::writeApp(app, appFiles());
  std::vector<std::wstring> args = {L"pack",
                                    app,
                                    L"--main",
                                    L"app.exe",
                                    L"-o",
                                    dir + L"\\" + name,
                                    L"--stub",
                                    binPath(L"ormix-answering-launcher.exe"),
                                    L"--extraction-spec",
                                    L"{PROGRAM_DIR}\\cache",
                                    L"--level",
                                    L"3",
                                    L"--quiet"};
  if (!level.empty()) args.insert(args.end(), {L"--execution-level", level});
  const RunResult r = packertest::runPacker(args);
  EXPECT_EQ(r.exitCode, 0u) << r.err;
  return dir + L"\\" + name;
}

RunOptions launcherRun(const std::wstring& launcher, const std::wstring& elevated, const std::wstring& trust) {
  RunOptions o;
  o.commandLine = commandLineOf(launcher, {});
  o.setEnv = {{L"PROBE_EXIT", std::to_wstring(kChildExit)}};
  if (!elevated.empty()) o.setEnv.push_back({L"ORMIX_TEST_ELEVATED", elevated});
  if (!trust.empty()) o.setEnv.push_back({L"ORMIX_TEST_TRUST", trust});
  o.timeoutMs = kLauncherTimeoutMs;
  return o;
}

std::string refusal(const std::wstring& folder, const std::string& why) {
  return textMode("Error, the folder '" + narrow(folder) + "' is unsafe for an elevated start: " + why +
                  ". Remove it, so that the next start makes it anew for administrators only, or start the "
                  "application from a folder only administrators can change.\n");
}

// Starts the launcher `o` runs with no standard handles and an application
// that writes `ready` once it runs and then runs kChildRunsMs, and waits
// until it has written it or the launcher has ended; the process is null
// when the launcher could not be started.
Started startUntilReady(RunOptions o, const std::wstring& ready) {
  o.handles = StdHandles::kNone;
  o.setEnv.push_back({L"PROBE_READY", ready});
  o.setEnv.push_back({L"PROBE_SLEEP_MS", std::to_wstring(kChildRunsMs)});
  const Started started = startProcess(o, nullptr, nullptr, nullptr);
  if (started.process == nullptr) return started;
  while (!fileExists(ready) && WaitForSingleObject(started.process, kPollMs) == WAIT_TIMEOUT) {}
  return started;
}

// Whether the DACL of `path` grants Everyone anything.
bool everyoneHasAnEntry(const std::wstring& path) {
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr,
                            &descriptor) != ERROR_SUCCESS) {
    ADD_FAILURE() << "no descriptor for " << narrow(path);
    return false;
  }
  bool found = false;
  for (DWORD i = 0; dacl != nullptr && i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    if (GetAce(dacl, i, &ace) && static_cast<ACE_HEADER*>(ace)->AceType == ACCESS_ALLOWED_ACE_TYPE &&
        IsWellKnownSid(&static_cast<ACCESS_ALLOWED_ACE*>(ace)->SidStart, WinWorldSid)) {
      found = true;
    }
  }
  LocalFree(descriptor);
  return found;
}

}  // namespace

// The guard comes with the launcher's packing and its token together: a
// launcher packed asInvoker (here under Wine, where every token is
// elevated: a "Run as administrator" by hand) or one not running elevated
// unpacks into a folder its user made, as always; one packed to elevate
// and running elevated refuses it, before anything is written or run.
TEST(ElevatedStart, GuardsOnlyALauncherPackedToElevateThatRunsElevated) {
  const std::wstring dir = freshDir(L"elevated-guard");
  const std::wstring invoker = packApp(dir, L"invoker.exe", L"");
  const std::wstring admin = packApp(dir, L"admin.exe", L"requireAdministrator");
  const std::wstring highest = packApp(dir, L"highest.exe", L"highestAvailable");
  const std::wstring cache = dir + L"\\cache";
  const struct {
    const char* what;
    const std::wstring& launcher;
    const wchar_t* elevated;  // "" for the real answer (elevated, under Wine)
    const wchar_t* trust;     // "" for the real answer (the user's folders are not trusted)
    bool runs;
  } cases[] = {
      {"asInvoker, started elevated", invoker, L"", L"", true},
      {"requireAdministrator, not elevated", admin, L"0", L"", true},
      {"highestAvailable, not elevated", highest, L"0", L"", true},
      {"requireAdministrator, elevated", admin, L"", L"", false},
      {"highestAvailable, elevated", highest, L"1", L"", false},
      {"requireAdministrator, elevated, the owner trusted", admin, L"1", L"user", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    removeTree(cache);
    ASSERT_TRUE(CreateDirectoryW(cache.c_str(), nullptr));  // the user's folder
    RunOptions o = launcherRun(c.launcher, c.elevated, c.trust);
    o.setEnv.push_back({L"PROBE_READY", dir + L"\\ran"});
    DeleteFileW((dir + L"\\ran").c_str());
    const RunResult r = runProcess(o);
    if (c.runs) {
      EXPECT_EQ(r.exitCode, kChildExit) << r.err;
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(readAppTree(cache).size(), appFiles().size());
    } else {
      EXPECT_EQ(r.exitCode, 2u);
      EXPECT_EQ(r.err, refusal(cache, "its owner is not Administrators, SYSTEM or TrustedInstaller"));
      EXPECT_FALSE(fileExists(dir + L"\\ran")) << "the application ran";
      EXPECT_TRUE(readTree(cache).empty()) << "files were written";
    }
  }
  removeTree(dir);
}

// With the owner trusted, what is left to refuse: the extraction directory
// or a folder below it that is a link (so that the launcher would write
// where it points), or that others may change. The refusal names the
// folder, writes nothing and runs nothing.
TEST(ElevatedStart, RefusesALinkOrAFolderOthersMayChange) {
  const std::wstring dir = freshDir(L"elevated-refuse");
  const std::wstring admin = packApp(dir, L"admin.exe", L"requireAdministrator");
  const struct {
    const char* what;
    const wchar_t* refused;  // below the extraction directory; "" for itself
    bool link;               // a link, else a folder that grants everyone everything
    std::string why;
  } cases[] = {
      {"the extraction directory is a link", L"", true, "it is a link to another place"},
      {"a folder below it is a link", L"\\data", true, "it is a link to another place"},
      {"a folder below it grants everyone all", L"\\data\\deep", false,
       "users who are not administrators may change it"},
      {"none of these", nullptr, false, ""},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case a launcher of its own, beside its own cache.
    const std::wstring own = dir + L"\\" + std::to_wstring(++n), launcher = own + L"\\admin.exe";
    const std::wstring cache = own + L"\\cache", elsewhere = own + L"\\elsewhere";
    ASSERT_TRUE(CreateDirectoryW(own.c_str(), nullptr));
    ASSERT_TRUE(CopyFileW(admin.c_str(), launcher.c_str(), TRUE));
    ASSERT_TRUE(CreateDirectoryW(elsewhere.c_str(), nullptr));
    const std::wstring refused = cache + (c.refused != nullptr ? c.refused : L"");
    if (c.refused == nullptr || c.refused[0] != 0) {
      ASSERT_TRUE(CreateDirectoryW(cache.c_str(), nullptr));
    }
    if (c.refused != nullptr && !c.link) {
      ASSERT_TRUE(CreateDirectoryW((cache + L"\\data").c_str(), nullptr));
    }
    if (c.refused != nullptr && c.link) {
      ASSERT_TRUE(makeUnixLink(refused, elsewhere));
    } else if (c.refused != nullptr) {
      // Set after the folder is made: Wine keeps a DACL as the Unix
      // permission bits, which at creation the umask would cut.
      ASSERT_TRUE(CreateDirectoryW(refused.c_str(), nullptr));
      PSECURITY_DESCRIPTOR open = nullptr;
      ASSERT_TRUE(
          ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:(A;OICI;FA;;;WD)", SDDL_REVISION_1, &open, nullptr));
      BOOL present = FALSE, defaulted = FALSE;
      PACL dacl = nullptr;
      GetSecurityDescriptorDacl(open, &present, &dacl, &defaulted);
      std::wstring name = refused;
      ASSERT_EQ(
          SetNamedSecurityInfoW(&name[0], SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, dacl, nullptr),
          static_cast<DWORD>(ERROR_SUCCESS));
      LocalFree(open);
    }
    const RunResult r = runProcess(launcherRun(launcher, L"1", L"user"));
    if (c.refused == nullptr) {
      EXPECT_EQ(r.exitCode, kChildExit) << r.err;
      continue;
    }
    EXPECT_EQ(r.exitCode, 2u);
    EXPECT_EQ(r.err, refusal(refused, c.why));
    EXPECT_TRUE(readTree(elsewhere).empty()) << "written through the link";
    EXPECT_FALSE(fileExists(cache + L"\\app.exe")) << "written before the check";
  }
  runOnUnixNames(L"rm", L"-rf", {dir});  // links removed as links, whenever rm gets to it
}

// A first elevated start creates the directory, its folders and files with
// the protected descriptor (nobody else gets an entry, where an asInvoker
// start's tree lets everyone read), and holds the directory so that it
// can't be renamed away until the application has ended.
TEST(ElevatedStart, CreatesProtectedAndHoldsTheDirectoryUntilTheApplicationEnds) {
  const std::wstring dir = freshDir(L"elevated-create");
  const std::wstring cache = dir + L"\\cache", moved = dir + L"\\moved", ready = dir + L"\\ready";
  const std::vector<std::wstring> created = {cache, cache + L"\\data", cache + L"\\data\\deep",
                                             cache + L"\\data\\a.txt", cache + L"\\app.exe"};

  const std::wstring invoker = packApp(dir, L"invoker.exe", L"");
  RunResult plain = runProcess(launcherRun(invoker, L"", L""));
  ASSERT_EQ(plain.exitCode, kChildExit) << plain.err;
  for (const std::wstring& path : created) EXPECT_TRUE(everyoneHasAnEntry(path)) << narrow(path);
  removeTree(cache);

  const std::wstring admin = packApp(dir, L"admin.exe", L"requireAdministrator");
  const Started started = startUntilReady(launcherRun(admin, L"1", L"user"), ready);
  ASSERT_NE(started.process, nullptr) << "error " << started.error;
  ASSERT_TRUE(fileExists(ready)) << "the application never ran";
  EXPECT_FALSE(MoveFileW(cache.c_str(), moved.c_str())) << "renamed while the application runs";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  ASSERT_EQ(WaitForSingleObject(started.process, kLauncherTimeoutMs), WAIT_OBJECT_0);
  DWORD code = 0;
  GetExitCodeProcess(started.process, &code);
  CloseHandle(started.process);
  EXPECT_EQ(code, kChildExit);
  for (const std::wstring& path : created) EXPECT_FALSE(everyoneHasAnEntry(path)) << narrow(path);
  EXPECT_TRUE(MoveFileW(cache.c_str(), moved.c_str())) << "still held after the application ended";
  removeTree(dir);
}

// Every start, elevated or not, holds its directory while its application
// runs: it can be neither renamed nor removed until the application has
// ended (what tells another launcher that a version is in use), while the
// files inside stay free to change.
TEST(EveryStart, HoldsItsDirectoryUntilTheApplicationEnds) {
  const std::wstring dir = freshDir(L"every-start-hold");
  const std::wstring cache = dir + L"\\cache", moved = dir + L"\\moved", ready = dir + L"\\ready";
  const std::wstring invoker = packApp(dir, L"invoker.exe", L"");
  const Started started = startUntilReady(launcherRun(invoker, L"", L""), ready);
  ASSERT_NE(started.process, nullptr) << "error " << started.error;
  ASSERT_TRUE(fileExists(ready)) << "the application never ran";
  EXPECT_FALSE(MoveFileW(cache.c_str(), moved.c_str())) << "renamed while the application runs";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  // What a launcher tidying away old versions would try first.
  HANDLE asDeleter = CreateFileW(cache.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  EXPECT_EQ(asDeleter, INVALID_HANDLE_VALUE) << "opened for deleting while the application runs";
  if (asDeleter != INVALID_HANDLE_VALUE) CloseHandle(asDeleter);
  EXPECT_TRUE(writeFile(cache + L"\\data\\a.txt", "changed by the application"));
  ASSERT_EQ(WaitForSingleObject(started.process, kLauncherTimeoutMs), WAIT_OBJECT_0);
  DWORD code = 0;
  GetExitCodeProcess(started.process, &code);
  CloseHandle(started.process);
  EXPECT_EQ(code, kChildExit);
  EXPECT_TRUE(MoveFileW(cache.c_str(), moved.c_str())) << "still held after the application ended";
  removeTree(dir);
}

// pack warns when a launcher that can elevate unpacks below a folder of
// the user's; asInvoker, or a folder like the launcher's own, is quiet.
TEST(ElevatedPack, WarnsWhenALauncherThatCanElevateUnpacksBelowAUserFolder) {
  const std::wstring dir = freshDir(L"elevated-warn");
  const std::wstring app = dir + L"\\app";
  packertest::writeApp(app, appFiles());
  const struct {
    const wchar_t* level;
    const wchar_t* spec;  // "" for the default, {CACHE_DIR}\NAME
    const char* warnedKey;
  } cases[] = {
      {L"requireAdministrator", L"", "{CACHE_DIR}"},
      {L"highestAvailable", L"{home}\\Tools\\app", "{HOME}"},
      {L"requireAdministrator", L"{TEMP}\\app_{PID}", "{TEMP}"},
      {L"requireAdministrator", L"{PROGRAM_DIR}\\app", nullptr},
      {L"asInvoker", L"{CACHE_DIR}\\app", nullptr},
  };
  for (const auto& c : cases) {
    std::vector<std::wstring> args = {
        L"pack", app,        L"--main", L"app.exe", L"-o", dir + L"\\out.exe", L"--execution-level",
        c.level, L"--level", L"3",      L"--quiet"};
    if (c.spec[0] != 0) args.insert(args.end(), {L"--extraction-spec", c.spec});
    const RunResult r = packertest::runPacker(args);
    ASSERT_EQ(r.exitCode, 0u) << r.err;
    if (c.warnedKey == nullptr) {
      EXPECT_EQ(r.err, "") << narrow(c.spec);
      continue;
    }
    const std::string level = narrow(c.level);
    EXPECT_EQ(r.err.find("ormix-onefile: warning: the launcher runs " + level + " and unpacks below " + c.warnedKey +
                         ", a folder its user can change without elevation: an elevated start there refuses "
                         "an extraction folder that the user made or could replace; unpack where only "
                         "administrators can write, for example --extraction-spec '{PROGRAM_DIR}\\NAME' for "
                         "an application installed under Program Files"),
              0u)
        << r.err;
  }
  removeTree(dir);
}
