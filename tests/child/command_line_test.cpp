// The child's command line: the quoting rules on their own, then the real
// launcher handing its arguments to the probe, which splits its command line
// with CommandLineToArgvW and must read back exactly what the launcher got,
// with the launcher's full module path first.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/command_line.h"
#include "tests/child/child_fixture.h"
#include "tests/support/fixtures.h"
#include "tests/support/probe_report.h"
#include "tests/support/process.h"

using namespace launcher;
using namespace testsupport;
using childtest::childArguments;
using childtest::makeProbeLauncher;
using childtest::ProbeRun;
using childtest::runProbe;
using childtest::systemSplit;

namespace {

const DWORD kFailFastStatus = silentAbortStatus();

struct QuotingCase {
  const wchar_t* argument;
  const wchar_t* appended;
};

// Each argument appended as a later element, after "x ".
const QuotingCase kQuotingCases[] = {
    {LR"(abc)", LR"(abc)"},
    {LR"(a b)", LR"("a b")"},
    {LR"(a"b)", LR"("a\"b")"},
    {LR"(C:\dir\)", LR"(C:\dir\)"},           // nothing to quote: backslashes stay single
    {LR"(C:\my dir\)", LR"("C:\my dir\\")"},  // doubled before the closing quote
    {LR"(a\\"b)", LR"("a\\\\\"b")"},          // two before a quote become five
    {LR"(a\b c)", LR"("a\b c")"},             // a backslash before any other character stays
    {LR"(")", LR"("\"")"},
    {L"word\tword", L"\"word\tword\""},
    {L"line\nfeed", L"\"line\nfeed\""},
    {L"vertical\vtab", L"\"vertical\vtab\""},
    {L"carriage\rreturn", L"carriage\rreturn"},  // not one of the five characters
    {LR"(\\server\share x\\)", LR"("\\server\share x\\\\")"},
    {LR"(\"a b\")", LR"("\\\"a b\\\"")"},
    {L"", LR"("")"},  // an empty argument still reaches the child
};

TEST(ChildCommandLineQuoting, ExamplesAppendAsExpected) {
  for (const QuotingCase& c : kQuotingCases) {
    SCOPED_TRACE(narrow(c.argument));
    wchar_t line[64] = L"x ";
    appendQuotedArgument(line, 64, c.argument);
    EXPECT_EQ(std::wstring(line), std::wstring(L"x ") + c.appended);
  }
}

TEST(ChildCommandLineQuoting, AnAppendThatFillsTheBufferExactlyIsKept) {
  wchar_t line[8] = L"x ";
  appendQuotedArgument(line, 8, L"a b");  // x "a b" and the NUL: 8 units
  EXPECT_EQ(std::wstring(line), L"x \"a b\"");
}

TEST(ChildCommandLineQuoting, AnAppendOneUnitTooLongIsASilentAbort) {
  EXPECT_EXIT(
      {
        wchar_t line[7] = L"x ";
        appendQuotedArgument(line, 7, L"a b");
      },
      ::testing::ExitedWithCode(static_cast<int>(kFailFastStatus)), "^$");
}

class ChildArguments : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = freshDir(L"child-args");
    // A space and a non-ASCII letter in the launcher's own path.
    const std::wstring home = dir_ + L"\\my app \u00fc";
    CreateDirectoryW(home.c_str(), nullptr);
    launcher_ = makeProbeLauncher(home, L"app.exe");
  }
  std::wstring dir_, launcher_;
};

TEST_F(ChildArguments, WithoutArgumentsTheChildGetsTheQuotedLauncherPathAlone) {
  const ProbeRun run = runProbe(dir_, quoteArgument(launcher_));
  ASSERT_EQ(run.result.exitCode, 0u) << run.result.err;
  EXPECT_EQ(widen(run.report.at("cmdline")), L"\"" + launcher_ + L"\"");
  EXPECT_EQ(childArguments(run.report), std::vector<std::wstring>{launcher_});
}

TEST_F(ChildArguments, NastyArgumentListsReadBackUnchanged) {
  const std::vector<std::vector<std::wstring>> lists = {
      {L"plain", L"two words", L"tab\there", L"line\nfeed", L"vertical\vtab", L"cr\rhere"},
      {L"\"", L"a\"b", L"\"quoted\"", L"\"\"", L"say \"hi\" twice"},
      {L"C:\\dir\\", L"C:\\my dir\\", L"a\\\\\"b", L"end\\\\\\", L"\\\\server\\share path\\\\", L"\\\"", L"\\",
       L"x\\\\ y\\\\\\\"z"},
      {L"Gr\u00fc\u00dfe", L"\u65e5\u672c\u8a9e \u30c6\u30ad\u30b9\u30c8", L"emoji \U0001F600",
       L"\u03b5\u03bb\u03bb\u03b7\u03bd\u03b9\u03ba\u03ac\\"},
      {L"", L"a", L"", L"", L"b", L""},
      {L" ", L"\t", L"  leading and trailing  "},
  };
  for (const auto& args : lists) {
    const ProbeRun run = runProbe(dir_, commandLineOf(launcher_, args));
    ASSERT_EQ(run.result.exitCode, 0u) << run.result.err;
    std::vector<std::wstring> expected = {launcher_};
    expected.insert(expected.end(), args.begin(), args.end());
    EXPECT_EQ(childArguments(run.report), expected) << run.report.at("cmdline");
  }
}

TEST_F(ChildArguments, ArgumentsTypedInAnyQuotingReachTheChildAsTheLauncherSplitThem) {
  // Command lines typed by hand rather than made by our own quoting: the
  // child must see whatever the system's split gave the launcher.
  const std::vector<std::wstring> tails = {
      LR"(a "" b)",
      LR"("a b"c d"e f")",
      LR"(a\\\"b "c\\\\" d\e\\f)",
      LR"("unterminated quote)",
      LR"(""""" "")",
      L"\"tab\tinside\"\t\ttabs\tbetween",
  };
  for (const auto& tail : tails) {
    const std::wstring line = quoteArgument(launcher_) + L" " + tail;
    std::vector<std::wstring> expected = systemSplit(line);
    expected[0] = launcher_;
    const ProbeRun run = runProbe(dir_, line);
    ASSERT_EQ(run.result.exitCode, 0u) << run.result.err;
    EXPECT_EQ(childArguments(run.report), expected) << narrow(tail);
  }
}

TEST_F(ChildArguments, AnEmptyArgumentIsPassedAsAPairOfQuotes) {
  const ProbeRun run = runProbe(dir_, quoteArgument(launcher_) + LR"( a "" b)");
  ASSERT_EQ(run.result.exitCode, 0u) << run.result.err;
  EXPECT_EQ(widen(run.report.at("cmdline")), quoteArgument(launcher_) + LR"( a "" b)");
}

TEST_F(ChildArguments, ARelativeOrExtensionlessNameStillGivesTheFullModulePath) {
  // The system looks a bare name up in the current directory of the one who
  // starts it: stand in the launcher's folder and name it as a user would.
  const std::wstring home = launcher_.substr(0, launcher_.find_last_of(L'\\'));
  wchar_t saved[MAX_PATH * 4];
  GetCurrentDirectoryW(MAX_PATH * 4, saved);
  ASSERT_TRUE(SetCurrentDirectoryW(dir_.c_str()));
  const std::vector<std::wstring> typed = {L"\"my app \u00fc\\app\"", L"\".\\my app \u00fc\\app.exe\""};
  for (const auto& name : typed) {
    const ProbeRun run = runProbe(dir_, name + L" one");
    ASSERT_TRUE(run.result.started) << narrow(name) << " error " << run.result.startError;
    ASSERT_EQ(run.result.exitCode, 0u) << run.result.err;
    EXPECT_EQ(childArguments(run.report), (std::vector<std::wstring>{launcher_, L"one"})) << narrow(name);
  }
  SetCurrentDirectoryW(saved);
}

// The launcher's own command line is limited by the system to 32766 units,
// the child's by the launcher's buffer to 32767. Start the launcher under
// the one-letter name "x" while its module path is long: the child's line
// then grows by the difference and can reach and pass its limit.
class LongChildCommandLine : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = freshDir(L"child-long");
    launcher_ = makeProbeLauncher(dir_, L"long-command-line-launcher.exe");
  }
  // The child's line of `units` units: the quoted module path, a space and
  // one argument of letters.
  std::wstring childLineOf(std::size_t units) const {
    const std::wstring path = quoteArgument(launcher_);
    return path + L" " + std::wstring(units - path.size() - 1, L'a');
  }
  // The launcher started as "x" with that one argument.
  ProbeRun runWithChildLineOf(std::size_t units) {
    const std::wstring line = childLineOf(units);
    return runProbe(dir_, L"x" + line.substr(line.find(L' ')), launcher_);
  }
  std::wstring dir_, launcher_;
};

TEST_F(LongChildCommandLine, ALineJustBelowTheLimitReachesTheChildWhole) {
  const ProbeRun run = runWithChildLineOf(32766);
  ASSERT_EQ(run.result.exitCode, 0u) << run.result.err;
  EXPECT_EQ(widen(run.report.at("cmdline")), childLineOf(32766));
}

TEST_F(LongChildCommandLine, ALineOfExactly32767UnitsIsBuiltAndHandedToTheSystem) {
  const ProbeRun run = runWithChildLineOf(32767);
  ASSERT_NE(run.result.exitCode, kFailFastStatus);
  // Windows refuses a command line that long at the launch; Wine passes
  // its first 32766 units on.
  if (run.result.exitCode == 2) {
    EXPECT_EQ(run.result.err.rfind("Error, couldn't launch child ([Error ", 0), 0u) << run.result.err;
  } else {
    EXPECT_EQ(run.result.exitCode, 0u) << run.result.err;
    EXPECT_EQ(widen(run.report.at("cmdline")), childLineOf(32767).substr(0, 32766));
  }
}

TEST_F(LongChildCommandLine, OneUnitMoreIsASilentAbort) {
  const ProbeRun run = runWithChildLineOf(32768);
  EXPECT_EQ(run.result.exitCode, kFailFastStatus);
  EXPECT_EQ(run.result.out, "");
  EXPECT_EQ(run.result.err, "");
  EXPECT_TRUE(run.report.empty());
}

}  // namespace
