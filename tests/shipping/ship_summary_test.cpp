// The summary of a pack, line by line: each field of what the launcher
// shows (extraction folder, the launcher's machine, subsystem, version
// numbers and texts, icon, execution level) with where it came from: an
// option, the main program, or the stub. On the console fixture (version information, no icon) and
// on the probe (neither).
#include <windows.h>

#include <gtest/gtest.h>

#include "tests/packer/packer_harness.h"
#include "tests/support/fixtures.h"
#include "tests/support/process.h"

using namespace testsupport;
using packertest::runPacker;

namespace {

TEST(ShipSummary, EachLineSaysWhereItsFieldCameFrom) {
  const std::wstring dir = freshDir(L"ship-summary");
  for (const wchar_t* name : {L"versioned", L"plain"}) CreateDirectoryW((dir + L"\\" + name).c_str(), nullptr);
  ASSERT_TRUE(writeFile(dir + L"\\versioned\\app.exe", readFile(binPath(L"ormix-shipped-app.exe"))));
  ASSERT_TRUE(writeFile(dir + L"\\plain\\app.exe", probeBytes()));
  ASSERT_TRUE(writeFile(dir + L"\\two.ico", packertest::twoImageIcon()));
  const std::string stubIcon = "  icon (the stub's: app.exe has none it can give)";
  const std::string stubLevel = "  runs asInvoker (the stub's manifest)";
  const std::string runsApp = "  runs app.exe <arguments>";
  const std::string x64Launcher = "  x64 launcher (app.exe is built for x64)";
  const struct {
    const wchar_t* folder;
    const wchar_t* output;
    std::vector<std::wstring> options;
    std::vector<std::string> lines;  // after the first
    std::size_t warnings;
  } cases[] = {
      {L"versioned",
       L"taken.exe",
       {},
       {"  unpacks to {CACHE_DIR}\\taken\\{VERSION} = {CACHE_DIR}\\taken\\<id> (the default for its name)", runsApp,
        x64Launcher, "  console subsystem (from app.exe)",
        "  version 3.1.4.15 (from app.exe), product version 3.1.0.0 (from app.exe)",
        "  version texts: CompanyName, FileDescription, FileVersion, LegalCopyright, OriginalFilename, ProductName, "
        "ProductVersion (from app.exe)",
        stubIcon, stubLevel},
       0},
      {L"versioned",
       L"given.exe",
       {L"--extraction-spec", L"{PROGRAM_DIR}\\given", L"--subsystem", L"windows", L"--file-version", L"2.1.0.5",
        L"--product-name", L"Shipper", L"--icon", dir + L"\\two.ico", L"--execution-level", L"highestAvailable"},
       {"  unpacks to {PROGRAM_DIR}\\given (--extraction-spec)", runsApp, x64Launcher,
        "  windows subsystem (--subsystem)",
        "  version 2.1.0.5 (--file-version), product version 3.1.0.0 (from app.exe)",
        "  version texts: CompanyName, FileDescription, LegalCopyright, OriginalFilename, ProductVersion (from "
        "app.exe), FileVersion (--file-version), ProductName (--product-name)",
        "  icon (--icon)", "  runs highestAvailable (--execution-level)"},
       0},
      {L"plain",
       L"none.exe",
       {},
       {"  unpacks to {CACHE_DIR}\\none\\{VERSION} = {CACHE_DIR}\\none\\<id> (the default for its name)", runsApp,
        x64Launcher, "  console subsystem (from app.exe)", "  no version information (app.exe has none)", stubIcon,
        stubLevel},
       0},
      {L"plain",
       L"numbered.exe",
       {L"--file-version", L"1.2"},
       {"  unpacks to {CACHE_DIR}\\numbered\\{VERSION} = {CACHE_DIR}\\numbered\\<id> (the default for its name)",
        runsApp, x64Launcher, "  console subsystem (from app.exe)",
        "  version 1.2.0.0 (--file-version), product version 1.2.0.0 (as the file version)",
        "  version texts: FileVersion (--file-version), ProductVersion (--file-version)", stubIcon, stubLevel},
       0},
      {L"plain",
       L"leading.exe",
       {L"--main-arg", L"{EXTRACTION_DIR}\\app\\main.js", L"--main-arg", L"", L"--main-arg", L"-I", L"--main-arg",
        L"say \"hi\""},
       {"  unpacks to {CACHE_DIR}\\leading\\{VERSION} = {CACHE_DIR}\\leading\\<id> (the default for its name)",
        "  runs app.exe \"{EXTRACTION_DIR}\\app\\main.js\" \"\" -I \"say \\\"hi\\\"\" <arguments>", x64Launcher,
        "  console subsystem (from app.exe)", "  no version information (app.exe has none)", stubIcon, stubLevel},
       1},  // app\main.js is not in the folder
      {L"plain",
       L"named.exe",
       {L"--product-name", L"Named"},
       {"  unpacks to {CACHE_DIR}\\named\\{VERSION} = {CACHE_DIR}\\named\\<id> (the default for its name)", runsApp,
        x64Launcher, "  console subsystem (from app.exe)",
        "  version 0.0.0.0 (none given: app.exe has no version information), product version 0.0.0.0 (as the "
        "file version)",
        "  version texts: ProductName (--product-name)", stubIcon, stubLevel},
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(narrow(c.output));
    const std::wstring out = dir + L"\\" + c.output;
    std::vector<std::wstring> args = {L"pack", dir + L"\\" + c.folder, L"--main", L"app.exe", L"-o", out, L"--level",
                                      L"1"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const RunResult r = runPacker(args);
    ASSERT_EQ(r.exitCode, 0u) << r.err;
    std::vector<std::string> lines = outputLines(r.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].rfind("wrote " + narrow(out) + ": 1 file, ", 0), 0u) << lines[0];
    lines.erase(lines.begin());
    // The default folder's last part is the build's version, as list shows it.
    std::vector<std::string> want = c.lines;
    const std::size_t id = want[0].find("<id>");
    if (id != std::string::npos) {
      const std::string listed = runPacker({L"list", out}).out;
      const std::size_t at = listed.find(", version ");
      ASSERT_NE(at, std::string::npos) << listed;
      want[0].replace(id, 4, listed.substr(at + 10, 12));
    }
    EXPECT_EQ(lines, want);
    EXPECT_EQ(outputLines(r.err).size(), c.warnings) << r.err;
  }
  removeTree(dir);
}

}  // namespace
