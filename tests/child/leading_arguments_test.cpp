// The main program's leading arguments (pack --main-arg), with the real
// packer and the real launcher: they reach the child after its first
// argument and before the user's, each "{EXTRACTION_DIR}" replaced by the
// extraction directory as this start expanded it (spaces, non-ASCII
// letters, a spec ending in a backslash), each value quoted by the same
// rule as the user's arguments; the command line's bound holds with them;
// and a launcher whose leading arguments can't be read starts nothing
// (and fails verify).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/child/child_fixture.h"
#include "tests/packer/packer_harness.h"
#include "tests/support/fixtures.h"
#include "tests/support/process.h"

using namespace testsupport;
using childtest::childArguments;
using childtest::ProbeRun;
using childtest::runProbe;

namespace {

constexpr DWORD kFailFastStatus = 0xC0000409;

// The probe packed as app.exe into `dir`\`home`\t.exe with `values` as its
// leading arguments (through a response file, which holds any length), to
// unpack into "un packed ü" beside itself.
std::wstring packProbe(const std::wstring& dir, const std::wstring& home, const std::vector<std::wstring>& values) {
  const std::wstring app = dir + L"\\app";
  CreateDirectoryW(app.c_str(), nullptr);
  CreateDirectoryW((dir + L"\\" + home).c_str(), nullptr);
  EXPECT_TRUE(writeFile(app + L"\\app.exe", probeBytes()));
  std::string options;
  for (const std::wstring& v : values) {
    // Single quotes hold everything but a single quote, which none here holds.
    options += "--main-arg '" + narrow(v) + "'\n";
  }
  EXPECT_TRUE(writeFile(dir + L"\\leading.txt", options));
  const std::wstring launcher = dir + L"\\" + home + L"\\t.exe";
  const RunResult packed = packertest::runPacker({L"pack", app, L"--main", L"app.exe", L"-o", launcher, L"--level",
                                                  L"1", L"--extraction-spec", L"{PROGRAM_DIR}\\un packed \u00fc\\",
                                                  L"@" + dir + L"\\leading.txt"});
  EXPECT_EQ(packed.exitCode, 0u) << packed.err;
  return launcher;
}

TEST(LeadingArguments, ComeBetweenTheLauncherPathAndTheUsersOwnWithTheDirectoryPutIn) {
  const std::wstring dir = freshDir(L"leading");
  const std::wstring home = L"my app \u00e9";
  const std::wstring unpacked = dir + L"\\" + home + L"\\un packed \u00fc";  // no trailing backslash
  const struct {
    std::wstring value;
    std::wstring child;  // what the child reads
  } cases[] = {
      {L"{EXTRACTION_DIR}\\app\\main.js", unpacked + L"\\app\\main.js"},
      {L"", L""},
      {L"-I", L"-I"},
      {L"--title=\"{EXTRACTION_DIR}\"", L"--title=\"" + unpacked + L"\""},
      {L"{extraction_dir}\\", unpacked + L"\\"},
      {L"{EXTRACTION_DIR}{Extraction_Dir}", unpacked + unpacked},
      {L"{CACHE_DIR} {EXTRACTION_DIR {}", L"{CACHE_DIR} {EXTRACTION_DIR {}"},
      {L"tail\\\\", L"tail\\\\"},
      {L"\\\"quoted\\\" \u65e5\u672c \U0001F600", L"\\\"quoted\\\" \u65e5\u672c \U0001F600"},
  };
  std::vector<std::wstring> values;
  for (const auto& c : cases) values.push_back(c.value);
  const std::wstring launcher = packProbe(dir, home, values);
  const std::vector<std::wstring> user = {L"a", L"b c", L"", L"\u00fc\\"};
  const ProbeRun run = runProbe(dir, commandLineOf(launcher, user));
  ASSERT_EQ(run.result.exitCode, 0u) << run.result.err;
  std::vector<std::wstring> expected = {launcher};
  for (const auto& c : cases) expected.push_back(c.child);
  expected.insert(expected.end(), user.begin(), user.end());
  EXPECT_EQ(childArguments(run.report), expected) << run.report.at("cmdline");
  // Each value quoted as a user's argument is: the directory's spaces inside
  // one pair of quotes, the empty value as "".
  const std::wstring line = widen(run.report.at("cmdline"));
  EXPECT_EQ(line.rfind(quoteArgument(launcher) + L" \"" + unpacked + L"\\app\\main.js\" \"\" -I ", 0), 0u)
      << narrow(line);
  // `list` shows them as the packer's summary does, a value that names the
  // directory in quotes.
  EXPECT_EQ(packertest::runPacker({L"verify", launcher}).exitCode, 0u);
  const RunResult listed = packertest::runPacker({L"list", launcher});
  EXPECT_NE(listed.out.find("\nmain arguments: \"{EXTRACTION_DIR}\\app\\main.js\" \"\" -I "
                            "\"--title=\\\"{EXTRACTION_DIR}\\\"\" "),
            std::string::npos)
      << listed.out;
}

// The launcher's own command line is limited by the system to 32766 units,
// the child's to 32767: a long leading argument and a user's argument that
// the launcher takes whole make the child's line reach its bound and pass it.
TEST(LeadingArguments, TheChildsLineKeepsItsBoundWithThem) {
  const std::wstring dir = freshDir(L"leading-long");
  const std::wstring value = std::wstring(20000, L'v');
  const std::wstring launcher = packProbe(dir, L"home", {value});
  for (const std::size_t units : {std::size_t{32766}, std::size_t{32768}}) {
    SCOPED_TRACE(units);
    const std::wstring head = quoteArgument(launcher) + L" " + value + L" ";
    const std::wstring userArgument(units - head.size(), L'u');
    // Started as "x", so that the launcher's own line stays short.
    const ProbeRun run = runProbe(dir, L"x " + userArgument, launcher);
    if (units <= 32767) {
      ASSERT_EQ(run.result.exitCode, 0u) << run.result.err;
      EXPECT_EQ(widen(run.report.at("cmdline")), head + userArgument);
    } else {
      EXPECT_EQ(run.result.exitCode, kFailFastStatus);
      EXPECT_EQ(run.result.out + run.result.err, "");
      EXPECT_TRUE(run.report.empty());
    }
  }
}

TEST(LeadingArguments, ALauncherThatCantReadThemStartsNothing) {
  const std::wstring dir = freshDir(L"leading-bad");
  const std::wstring launcher = packProbe(dir, L"home", {L"{EXTRACTION_DIR}\\app\\main.js"});
  // The resource's version byte made one no launcher knows.
  std::string bytes = readFile(launcher);
  const std::size_t at = bytes.find(std::string("OXA\x01\x01\x00", 6));
  ASSERT_NE(at, std::string::npos);
  ASSERT_EQ(bytes.find(std::string("OXA\x01\x01\x00", 6), at + 1), std::string::npos);
  bytes[at + 3] = 2;
  ASSERT_TRUE(writeFile(launcher, bytes));
  const ProbeRun run = runProbe(dir, quoteArgument(launcher) + L" a");
  EXPECT_EQ(run.result.exitCode, kFailFastStatus);
  EXPECT_EQ(run.result.out + run.result.err, "");
  EXPECT_TRUE(run.report.empty());
  EXPECT_FALSE(fileExists(dir + L"\\home\\un packed \u00fc")) << "unpacked before the check";
  const RunResult listed = packertest::runPacker({L"list", launcher});
  EXPECT_NE(listed.out.find("main arguments: unreadable (the launcher refuses to start)"), std::string::npos)
      << listed.out;
  // verify and extract find it out: the files are sound, the launcher is not.
  const RunResult verified = packertest::runPacker({L"verify", launcher});
  EXPECT_EQ(verified.exitCode, 1u);
  EXPECT_NE(verified.err.find("the main program's leading arguments (resource 30) cannot be read: the launcher "
                              "starts nothing"),
            std::string::npos)
      << verified.err;
  const RunResult extracted = packertest::runPacker({L"extract", launcher, dir + L"\\out"});
  EXPECT_EQ(extracted.exitCode, 1u) << extracted.err;
  EXPECT_FALSE(fileExists(dir + L"\\out"));
}

}  // namespace
