// `ormix-onefile pack` making launchers ready to ship, end to end with the
// real packer on the console fixture (a compiled version resource, no icon):
// the subsystem both ways (the header field, and cmd waiting for a console
// launcher and passing its exit code on); the version information taken
// from the program and overridden field by field, read back through the
// system and printed by `list`, from a 64-bit and a 32-bit program; the
// program's icon group; the execution
// level and its warning; the default extraction folder; the sign command.
#include <windows.h>

#include <gtest/gtest.h>

#include "image/program_facts.h"
#include "packer/icon_file.h"
#include "tests/packer/packer_harness.h"
#include "tests/shipping/shipping_harness.h"
#include "tests/support/fixtures.h"
#include "tests/support/process.h"

using namespace testsupport;
using packertest::runPacker;

namespace {

// An application folder whose main program is the console fixture.
std::wstring fixtureApp(const std::wstring& dir) {
  const std::wstring app = dir + L"\\app";
  CreateDirectoryW(app.c_str(), nullptr);
  EXPECT_TRUE(writeFile(app + L"\\app.exe", readFile(binPath(L"ormix-shipped-app.exe"))));
  return app;
}

RunResult pack(const std::wstring& app, const std::wstring& out, std::vector<std::wstring> more) {
  std::vector<std::wstring> args = {L"pack", app, L"--main", L"app.exe", L"-o", out, L"--level", L"1"};
  args.insert(args.end(), more.begin(), more.end());
  return runPacker(args);
}

std::uint16_t subsystemOf(const std::wstring& exe) {
  const std::string bytes = readFile(exe);
  std::uint16_t s = 0;
  EXPECT_TRUE(image::readSubsystem(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), &s));
  return s;
}

// A text of the launcher's version information as the system reads it.
std::wstring versionText(const std::wstring& exe, const std::wstring& field) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(exe.c_str(), &ignored);
  if (size == 0) return L"(no version information)";
  std::string block(size, '\0');
  if (!GetFileVersionInfoW(exe.c_str(), 0, size, &block[0])) return L"(unreadable)";
  WORD* translation = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &length) ||
      length < 4) {
    return L"(no translation)";
  }
  wchar_t key[64];
  swprintf(key, 64, L"\\StringFileInfo\\%04x%04x\\", translation[0], translation[1]);
  wchar_t* text = nullptr;
  if (!VerQueryValueW(block.data(), (key + field).c_str(), reinterpret_cast<void**>(&text), &length)) return L"(none)";
  return text;
}

TEST(ShipPack, SubsystemFollowsTheProgramOrTheOption) {
  const std::wstring dir = freshDir(L"ship-subsystem");
  const std::wstring app = fixtureApp(dir);
  const std::wstring unpacked = dir + L"\\unpacked";
  const struct {
    const wchar_t* name;
    std::vector<std::wstring> options;
    std::uint16_t subsystem;
  } cases[] = {
      {L"console.exe", {}, image::kSubsystemWindowsConsole},
      {L"window.exe", {L"--subsystem", L"windows"}, image::kSubsystemWindowsGui},
  };
  for (const auto& c : cases) {
    const std::wstring out = dir + L"\\" + c.name;
    std::vector<std::wstring> options = c.options;
    options.insert(options.end(), {L"--extraction-spec", unpacked});
    const RunResult r = pack(app, out, options);
    ASSERT_EQ(r.exitCode, 0u) << r.err;
    EXPECT_EQ(subsystemOf(out), c.subsystem) << narrow(c.name);
  }
  // cmd waits for the console launcher, its program's line comes before
  // the next command's, and the program's exit code reaches %ERRORLEVEL%.
  RunOptions o;
  o.commandLine = L"cmd.exe /d /v:on /c \"\"" + dir + L"\\console.exe\" 23 & echo errorlevel=!ERRORLEVEL!\"";
  const RunResult r = runProcess(o);
  const std::size_t ran = r.out.find("shipped app ran");
  const std::size_t level = r.out.find("errorlevel=23");
  EXPECT_NE(ran, std::string::npos) << r.out << r.err;
  EXPECT_NE(level, std::string::npos) << r.out << r.err;
  EXPECT_LT(ran, level) << r.out;
  removeTree(dir);
}

TEST(ShipPack, VersionInformationFromTheProgramAndTheOptions) {
  const std::wstring dir = freshDir(L"ship-version");
  const std::wstring app = fixtureApp(dir);
  const struct {
    const wchar_t* name;
    std::vector<std::wstring> options;
    std::vector<std::pair<std::wstring, std::wstring>> fields;  // as the system reads them
    const char* listed;                                         // list's first version line
  } cases[] = {
      {L"taken.exe",
       {},
       {{L"CompanyName", L"Example Works"},
        {L"FileVersion", L"3.1.4.15"},
        {L"ProductVersion", L"3.1-rc2"},
        {L"OriginalFilename", L"shipped-app.exe"}},
       "version: file 3.1.4.15, product 3.1.0.0"},
      {L"overridden.exe",
       {L"--file-version", L"5.6.7", L"--product-version", L"2.1.0-beta", L"--company-name", L"Ormix Test",
        L"--product-name", L"Shipper", L"--file-description", L"Ships things", L"--copyright", L"(c) nobody",
        L"--original-filename", L"Shipper.exe"},
       {{L"CompanyName", L"Ormix Test"},
        {L"FileVersion", L"5.6.7.0"},
        {L"ProductVersion", L"2.1.0-beta"},
        {L"ProductName", L"Shipper"},
        {L"FileDescription", L"Ships things"},
        {L"LegalCopyright", L"(c) nobody"},
        {L"OriginalFilename", L"Shipper.exe"}},
       "version: file 5.6.7.0, product 2.1.0.0"},
  };
  for (const auto& c : cases) {
    const std::wstring out = dir + L"\\" + c.name;
    std::vector<std::wstring> options = c.options;
    options.insert(options.end(), {L"--extraction-spec", dir + L"\\unpacked"});
    const RunResult r = pack(app, out, options);
    ASSERT_EQ(r.exitCode, 0u) << r.err;
    for (const auto& f : c.fields) EXPECT_EQ(versionText(out, f.first), f.second) << narrow(c.name + (L" " + f.first));
    const RunResult listed = runPacker({L"list", out});
    EXPECT_NE(listed.out.find(c.listed), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("  CompanyName: "), std::string::npos) << listed.out;
  }
  // A program without version information and no options: none.
  const std::wstring probeApp = dir + L"\\probe";
  CreateDirectoryW(probeApp.c_str(), nullptr);
  ASSERT_TRUE(writeFile(probeApp + L"\\app.exe", probeBytes()));
  ASSERT_EQ(pack(probeApp, dir + L"\\plain.exe", {L"--extraction-spec", dir + L"\\u2"}).exitCode, 0u);
  EXPECT_EQ(versionText(dir + L"\\plain.exe", L"FileVersion"), L"(no version information)");
  EXPECT_NE(runPacker({L"list", dir + L"\\plain.exe"}).out.find("version: none"), std::string::npos);
  removeTree(dir);
}

// A 32-bit main program is read like a 64-bit one: its subsystem and its
// version information reach the launcher, with no warning.
TEST(ShipPack, A32BitProgramGivesItsSubsystemAndVersion) {
  const std::wstring dir = freshDir(L"ship-32bit");
  const std::wstring app = dir + L"\\app";
  CreateDirectoryW(app.c_str(), nullptr);
  ASSERT_TRUE(writeFile(app + L"\\app.exe", readFile(binPath(L"ormix-shipped-app32.exe"))));
  const std::wstring out = dir + L"\\app32.exe";
  const RunResult r = pack(app, out, {L"--extraction-spec", dir + L"\\unpacked"});
  ASSERT_EQ(r.exitCode, 0u) << r.err;
  EXPECT_EQ(r.err.find("warning"), std::string::npos) << r.err;
  EXPECT_EQ(subsystemOf(out), image::kSubsystemWindowsConsole);
  EXPECT_EQ(versionText(out, L"FileVersion"), L"3.1.4.15");
  EXPECT_EQ(versionText(out, L"ProductName"), L"Shipped App");
  EXPECT_NE(runPacker({L"list", out}).out.find("version: file 3.1.4.15"), std::string::npos);
  removeTree(dir);
}

std::vector<std::string> iconsOf(const std::wstring& exe) {
  std::vector<std::string> icons;
  const std::vector<packertest::Resource> all = packertest::resourcesOf(exe);
  for (const packertest::Resource* r : packertest::ofType(all, 3)) icons.push_back(r->data);
  return icons;
}

TEST(ShipPack, IconFromTheProgramUnlessGiven) {
  const std::wstring dir = freshDir(L"ship-icon");
  const std::wstring app = fixtureApp(dir);
  std::vector<image::IconImage> icons;
  std::string error;
  ASSERT_TRUE(pack::parseIconFile(packertest::twoImageIcon(), &icons, &error)) << error;
  // The program's own group: the 32x32 image alone, as its icon 9; the
  // icon file has both images.
  std::vector<image::IconImage> programIcons = {icons[1]};
  std::string group = image::buildIconGroup(programIcons);
  group[6 + 12] = 9;
  ASSERT_TRUE(shiptest::writeImageWith(
      readFile(binPath(L"ormix-shipped-app.exe")), app + L"\\app.exe",
      {image::neutralResource(3, 9, icons[1].data), image::neutralResource(14, 1, group)}, &error))
      << error;
  ASSERT_TRUE(writeFile(dir + L"\\two.ico", packertest::twoImageIcon()));
  const std::vector<std::string> stubIcons = iconsOf(stubPath());

  ASSERT_EQ(pack(app, dir + L"\\taken.exe", {L"--extraction-spec", dir + L"\\u"}).exitCode, 0u);
  EXPECT_TRUE(iconsOf(dir + L"\\taken.exe") == std::vector<std::string>{icons[1].data});
  ASSERT_EQ(
      pack(app, dir + L"\\given.exe", {L"--extraction-spec", dir + L"\\u", L"--icon", dir + L"\\two.ico"}).exitCode,
      0u);
  EXPECT_TRUE(iconsOf(dir + L"\\given.exe") == (std::vector<std::string>{icons[0].data, icons[1].data}));
  ASSERT_TRUE(CreateDirectoryW((dir + L"\\bare").c_str(), nullptr));
  const std::wstring bare = fixtureApp(dir + L"\\bare");
  ASSERT_EQ(pack(bare, dir + L"\\kept.exe", {L"--extraction-spec", dir + L"\\u"}).exitCode, 0u);
  EXPECT_TRUE(iconsOf(dir + L"\\kept.exe") == stubIcons);
  removeTree(dir);
}

std::string manifestOf(const std::wstring& exe) {
  const std::vector<packertest::Resource> all = packertest::resourcesOf(exe);
  const std::vector<const packertest::Resource*> m = packertest::ofType(all, 24);
  return m.empty() ? "" : m[0]->data;
}

TEST(ShipPack, ExecutionLevelAndTheWarningWhenTheProgramAsksForMore) {
  const std::wstring dir = freshDir(L"ship-level");
  const std::wstring app = fixtureApp(dir);
  const std::string admin =
      R"(<assembly xmlns="urn:schemas-microsoft-com:asm.v1" manifestVersion="1.0"><trustInfo xmlns="urn:schemas-microsoft-com:asm.v3"><security><requestedPrivileges><requestedExecutionLevel level="requireAdministrator" uiAccess="false"/></requestedPrivileges></security></trustInfo></assembly>)";
  std::string error;
  ASSERT_TRUE(shiptest::writeImageWith(readFile(binPath(L"ormix-shipped-app.exe")), app + L"\\app.exe",
                                       {image::neutralResource(24, 1, admin)}, &error))
      << error;
  const struct {
    const wchar_t* name;
    std::vector<std::wstring> options;
    const char* level;
    bool warned;
  } cases[] = {
      {L"default.exe", {}, "level=\"asInvoker\"", true},
      {L"highest.exe", {L"--execution-level", L"highestAvailable"}, "level=\"highestAvailable\"", true},
      {L"admin.exe", {L"--execution-level", L"requireAdministrator"}, "level=\"requireAdministrator\"", false},
  };
  for (const auto& c : cases) {
    std::vector<std::wstring> options = c.options;
    options.insert(options.end(), {L"--extraction-spec", dir + L"\\u"});
    const RunResult r = pack(app, dir + L"\\" + c.name, options);
    ASSERT_EQ(r.exitCode, 0u) << r.err;
    EXPECT_NE(manifestOf(dir + L"\\" + c.name).find(c.level), std::string::npos) << narrow(c.name);
    EXPECT_EQ(r.err.find("ormix-onefile: warning: the main program 'app.exe' asks to run requireAdministrator"),
              c.warned ? 0u : std::string::npos)
        << r.err;
  }
  removeTree(dir);
}

TEST(ShipPack, DefaultExtractionFolderIsNamedAfterTheOutput) {
  const std::wstring dir = freshDir(L"ship-default-spec");
  const std::wstring app = fixtureApp(dir);
  const RunResult r = pack(app, dir + L"\\My Tool.EXE", {});
  ASSERT_EQ(r.exitCode, 0u) << r.err;
  // Each build in a folder of its own below it, named by its version.
  const RunResult listed = runPacker({L"list", dir + L"\\My Tool.EXE"});
  const std::size_t at = listed.out.find(", version ");
  ASSERT_NE(at, std::string::npos) << listed.out;
  const std::string id = listed.out.substr(at + 10, 12);
  EXPECT_NE(r.out.find("unpacks to {CACHE_DIR}\\My Tool\\{VERSION} = {CACHE_DIR}\\My Tool\\" + id +
                       " (the default for its name)"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(listed.out.find("extraction spec: {CACHE_DIR}\\My Tool\\" + id + "\n"), 0u) << listed.out;
  removeTree(dir);
}

// What a person sees of a start is set by pack and shown by list: by
// default the progress window and the error dialog of a windows-subsystem launcher; options turn them off,
// change the delay or add a splash image (a resource of its own); a console
// launcher shows neither, and says so. Keeping old versions shows on the same line.
TEST(ShipPack, StartSettingsAsPackWritesAndListShowsThem) {
  const std::wstring dir = freshDir(L"ship-start-settings");
  const std::wstring app = fixtureApp(dir);
  std::string bmp = "BM" + std::string(52, '\0');  // a file header and an info header's worth
  ASSERT_TRUE(writeFile(dir + L"\\splash.bmp", bmp));
  struct Case {
    const wchar_t* out;
    std::vector<std::wstring> options;
    const char* listed;
  };
  const Case cases[] = {
      {L"default.exe",
       {L"--subsystem", L"windows"},
       "settings: progress window auto (after 700 ms), error dialog on\n"},
      {L"quiet.exe",
       {L"--subsystem", L"windows", L"--progress-window", L"never", L"--no-error-dialog"},
       "settings: progress window never, error dialog off\n"},
      {L"splash.exe",
       {L"--subsystem", L"windows", L"--progress-delay", L"250", L"--splash", dir + L"\\splash.bmp"},
       "settings: progress window auto (after 250 ms, splash BMP of 54 bytes), error dialog on\n"},
      {L"stamp.exe", {L"--reuse-check", L"stamp"}, "\nindex: reuse check stamp; application "},
      {L"keep.exe",
       {L"--subsystem", L"windows", L"--keep-old-versions"},
       "settings: progress window auto (after 700 ms), error dialog on, old versions kept\n"},
      {L"console.exe",
       {L"--subsystem", L"console"},
       "settings: no progress window and no error dialog (a console launcher shows neither)\n"},
  };
  for (const Case& c : cases) {
    const RunResult r = pack(app, dir + L"\\" + c.out, c.options);
    ASSERT_EQ(r.exitCode, 0u) << r.err;
    const RunResult listed = runPacker({L"list", dir + L"\\" + c.out});
    EXPECT_NE(listed.out.find(c.listed), std::string::npos) << listed.out;
  }
  removeTree(dir);
}

TEST(ShipPack, SignCommandRunsBeforeTheLauncherTakesItsName) {
  const std::wstring dir = freshDir(L"ship-sign");
  const std::wstring app = fixtureApp(dir);
  const std::vector<std::wstring> spec = {L"--extraction-spec", dir + L"\\u"};
  ASSERT_EQ(pack(app, dir + L"\\plain.exe", spec).exitCode, 0u);
  // A tool that writes a signed copy ({out}) and one that signs in place
  // ({in} alone): here a copy, and a marker appended as a signature would
  // be. The output's name appears only after the command: a marker file
  // would say it was there while the command ran.
  const std::wstring out = dir + L"\\copied.exe";
  const std::wstring seen = dir + L"\\seen.txt";
  std::vector<std::wstring> options = spec;
  options.insert(options.end(),
                 {L"--sign-command", L"copy /b {in} {out} & if exist \"" + out + L"\" echo early> \"" + seen + L"\""});
  RunResult r = pack(app, out, options);
  ASSERT_EQ(r.exitCode, 0u) << r.err;
  EXPECT_TRUE(readFile(out) == readFile(dir + L"\\plain.exe"));
  EXPECT_FALSE(fileExists(seen)) << readFile(seen);

  options = spec;
  options.insert(options.end(), {L"--sign-command", L"echo signed>> {in}"});
  r = pack(app, dir + L"\\appended.exe", options);
  ASSERT_EQ(r.exitCode, 0u) << r.err;
  const std::string plain = readFile(dir + L"\\plain.exe"), appended = readFile(dir + L"\\appended.exe");
  EXPECT_TRUE(appended.compare(0, plain.size(), plain) == 0);
  EXPECT_EQ(appended.substr(plain.size(), 6), "signed");
  EXPECT_NE(r.out.find("\n  signed (--sign-command)"), std::string::npos) << r.out;
  // Only the launchers are left: no temporary file.
  EXPECT_EQ(packertest::entriesOf(dir),
            (std::vector<std::wstring>{L"app", L"appended.exe", L"copied.exe", L"plain.exe"}));
  removeTree(dir);
}

}  // namespace
