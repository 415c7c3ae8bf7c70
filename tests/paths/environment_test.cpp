// Environment access and the own path: readEnvVarW in this process, the
// fixed buffers' limits through spec_probe (an overflow ends the process by
// silent abort), and getOwnPath with its short directory part.
#include <gtest/gtest.h>

#include <cstdlib>

#include "paths/environment.h"
#include "tests/paths/paths_test_support.h"

using namespace launcher;
using namespace testsupport;
using namespace pathstest;

TEST(Environment, ReadEnvVarWGivesAnOwnCopyAndNoneForEmptyOrAbsent) {
  ASSERT_TRUE(SetEnvironmentVariableW(L"ORMIX_TEST_ONE", L"first value"));
  ASSERT_TRUE(SetEnvironmentVariableW(L"ORMIX_TEST_TWO", L"second"));
  ASSERT_TRUE(SetEnvironmentVariableW(L"ORMIX_TEST_EMPTY", L""));
  SetEnvironmentVariableW(L"ORMIX_TEST_ABSENT", nullptr);

  wchar_t* one = readEnvVarW(L"ORMIX_TEST_ONE");
  wchar_t* two = readEnvVarW(L"ORMIX_TEST_TWO");
  ASSERT_NE(one, nullptr);
  ASSERT_NE(two, nullptr);
  EXPECT_STREQ(one, L"first value");  // not overwritten by the second read
  EXPECT_STREQ(two, L"second");
  EXPECT_EQ(readEnvVarW(L"ORMIX_TEST_EMPTY"), nullptr);
  EXPECT_EQ(readEnvVarW(L"ORMIX_TEST_ABSENT"), nullptr);
  std::free(one);
  std::free(two);
}

// Wine's SetEnvironmentVariableW keeps at most 32766 units of a value, so
// the longest values reach readEnvVarW through a new process's environment.
TEST(Environment, NameAndValueLimits) {
  const std::wstring name39 = L"ORMIX_" + std::wstring(33, L'N');
  const std::wstring name40 = name39 + L"N";
  const std::wstring value32767(32767, L'v');
  const struct {
    std::vector<std::wstring> args;
    Env env;
    bool aborts;
    std::wstring printed;
  } cases[] = {
      {{L"env", name39, L"set and read"}, {}, false, L"set and read"},
      {{L"env", name40, L"x"}, {}, true, L""},
      {{L"env", name40}, {}, true, L""},
      {{L"env", L"ORMIX_TEST_LONG"}, {{L"ORMIX_TEST_LONG", value32767}}, false, value32767},
      {{L"env", L"ORMIX_TEST_LONG"}, {{L"ORMIX_TEST_LONG", value32767 + L"v"}}, false, L"(none)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(narrow(c.args[1]) + " " + std::to_string(c.args.size()) + " args, env " +
                 std::to_string(c.env.empty() ? 0 : c.env[0].second.size()));
    const ProbeRun run = runSpecProbe(c.args, c.env);
    ASSERT_TRUE(run.result.started);
    if (c.aborts) {
      EXPECT_EQ(run.result.exitCode, kAbortStatus);
      EXPECT_EQ(run.result.out, "");
    } else {
      EXPECT_EQ(run.result.exitCode, 0u);
      EXPECT_EQ(run.lines, std::vector<std::wstring>{c.printed});
    }
  }
}

// The directory part takes the system's short form; the file name stays as
// the system reported it.
TEST(Environment, OwnPathHasAShortDirectoryAndTheLongFileName) {
  const std::wstring base = freshDir(L"own-path");
  const std::wstring dir = base + L"\\Ormix Folder With A Long Name";
  ASSERT_TRUE(CreateDirectoryW(dir.c_str(), nullptr));
  const std::wstring program = dir + L"\\spec probe with a long name.exe";
  ASSERT_TRUE(CopyFileW(specProbePath().c_str(), program.c_str(), FALSE));
  const std::wstring shortDir = shortPathOf(dir);
  ASSERT_FALSE(shortDir.empty());
  ASSERT_NE(shortDir, dir);  // the folder does have a short alias here

  const ProbeRun run = runSpecProbe({L"ownpath"}, {}, program);
  EXPECT_EQ(run.result.exitCode, 0u);
  EXPECT_EQ(run.lines, std::vector<std::wstring>{shortDir + L"\\spec probe with a long name.exe"});
  removeTree(base);
}
