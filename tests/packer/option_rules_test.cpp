// The packer's command line read through its option table: the forms an
// option's value may take, what each value is stored as, and every refusal
// with its reason. Portable: the host build's tests (tests/host/) run it
// under the sanitizers too; the program's own messages for these are tested
// through the real packer (pack_messages_test.cpp).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "packer/cli.h"

namespace {

TEST(OptionRules, ValuesAreTakenInEitherFormAndRefusedWithTheirReason) {
  const struct {
    std::vector<std::wstring> args;
    const char* error;  // a part of the refusal; nullptr: parsed
  } cases[] = {
      {{L"pack", L"app", L"--main", L"a.exe", L"-o", L"x.exe"}, nullptr},
      {{L"pack", L"app", L"--main=a.exe", L"--output=x.exe", L"--level=1", L"--frame-size", L"1M"}, nullptr},
      {{L"pack", L"--main", L"a.exe", L"-o", L"x.exe", L"--", L"-app"}, nullptr},
      {{L"list", L"x.exe"}, nullptr},
      {{L"extract", L"x.exe", L"dir", L"--quiet"}, nullptr},
      {{L"pack", L"app", L"--main", L"a.exe", L"-o", L"x.exe", L"--help"}, nullptr},
      {{}, "no command given"},
      {{L"unpack"}, "unknown command 'unpack'"},
      {{L"pack", L"app", L"--main", L"a.exe", L"-o", L"x.exe", L"--fast"}, "unknown option --fast"},
      {{L"list", L"x.exe", L"--level", L"3"}, "unknown option --level for list"},
      {{L"list", L"x.exe", L"--quiet"}, "the option --quiet is not an option of list"},
      {{L"pack", L"app", L"--main", L"a.exe", L"-o"}, "the option -o needs a value"},
      {{L"pack", L"app", L"--main", L"a.exe", L"-o", L"x.exe", L"--quiet=yes"}, "the option --quiet takes no value"},
      {{L"pack", L"app", L"--main", L"a.exe", L"-o", L"x.exe", L"--level", L"23"},
       "takes a level from 1 to 22, not '23'"},
      {{L"pack", L"app", L"--main", L"a.exe", L"-o", L"x.exe", L"--level", L"3x"}, "not '3x'"},
      {{L"pack", L"app", L"--main", L"a.exe", L"-o", L"x.exe", L"--threads", L"-1"}, "takes a count from 0"},
      {{L"pack", L"app", L"--main", L"a.exe", L"-o", L"x.exe", L"--group-size", L"0"}, "takes a byte count above 0"},
      {{L"pack", L"app", L"--main", L"a.exe", L"-o", L"x.exe", L"--group-size", L"99999999999G"},
       "takes a byte count above 0"},
      {{L"pack", L"app", L"--main", L"a.exe", L"-o", L"x.exe", L"--group-size", L"1M", L"--solid"},
       "--group-size can't be combined with --solid"},
      {{L"pack", L"app", L"other", L"--main", L"a.exe", L"-o", L"x.exe"}, "pack takes one operand (APP_DIR), not 2"},
      {{L"extract", L"x.exe"}, "extract takes two operands (LAUNCHER DIR), not 1"},
      {{L"pack", L"app", L"-o", L"x.exe"}, "pack needs --main NAME"},
      {{L"pack", L"app", L"--main", L"a.exe"}, "pack needs -o FILE"},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const auto& a : c.args) shown += std::string(a.begin(), a.end()) + " ";
    SCOPED_TRACE(shown);
    pack::CommandLine line;
    std::string error;
    const bool parsed = pack::parseCommandLine(c.args, &line, &error);
    if (c.error == nullptr) {
      EXPECT_TRUE(parsed) << error;
    } else {
      EXPECT_FALSE(parsed);
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
  }
}

TEST(OptionRules, WhatEachOptionStores) {
  pack::CommandLine line;
  std::string error;
  ASSERT_TRUE(pack::parseCommandLine(
      {L"pack", L"app", L"--main", L"bin\\a.exe", L"-o", L"x.exe", L"--level", L"5", L"--threads", L"0",
       L"--frame-size", L"2k", L"--extraction-spec", L"{TEMP}\\a", L"--no-checksum", L"-q"},
      &line, &error))
      << error;
  EXPECT_EQ(line.command, pack::Command::kPack);
  EXPECT_EQ(line.operands, std::vector<std::wstring>{L"app"});
  EXPECT_EQ(line.mainName, L"bin\\a.exe");
  EXPECT_EQ(line.output, L"x.exe");
  EXPECT_EQ(line.compress.level, 5);
  EXPECT_EQ(line.compress.threads, 0);
  EXPECT_EQ(line.compress.frameBytes, 2048u);
  EXPECT_EQ(line.compress.groupBytes, 0u);  // frames cut anywhere write the solid layout
  EXPECT_FALSE(line.compress.checksum);
  EXPECT_TRUE(line.specGiven);
  EXPECT_EQ(line.spec, L"{TEMP}\\a");
  EXPECT_TRUE(line.quiet);
  // Anything after -- is an operand, whatever it looks like.
  ASSERT_TRUE(pack::parseCommandLine({L"list", L"--", L"--level"}, &line, &error)) << error;
  EXPECT_EQ(line.operands, std::vector<std::wstring>{L"--level"});
}

}  // namespace
