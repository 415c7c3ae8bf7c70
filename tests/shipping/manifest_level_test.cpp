// The manifest's requested execution level: found in the forms manifests
// take (prefixes, either quote, attribute order, comments, UTF-16, behind
// a flood of tags), and set
// by changing that value alone.
#include <gtest/gtest.h>

#include "image/manifest_level.h"

namespace {

TEST(ManifestLevel, FoundInTheFormsManifestsTake) {
  const struct {
    const char* why;
    std::string manifest;
    bool found;
    image::ExecutionLevel level;
  } cases[] = {
      {"plain",
       R"(<trustInfo><security><requestedPrivileges><requestedExecutionLevel level="asInvoker" uiAccess="false"/></requestedPrivileges></security></trustInfo>)",
       true, image::ExecutionLevel::kAsInvoker},
      {"prefixed, single quotes, level last",
       "<asmv3:requestedExecutionLevel\n  uiAccess='false'\n  level = 'requireAdministrator' />", true,
       image::ExecutionLevel::kRequireAdministrator},
      {"a commented-out element first",
       R"(<!-- <requestedExecutionLevel level="requireAdministrator"/> --><requestedExecutionLevel level="highestAvailable"></requestedExecutionLevel>)",
       true, image::ExecutionLevel::kHighestAvailable},
      {"a longer element name is another element",
       R"(<requestedExecutionLevels level="requireAdministrator"/>)",
       false,
       {}},
      {"no level attribute", R"(<requestedExecutionLevel uiAccess="false"/>)", false, {}},
      {"a level the system does not know", R"(<requestedExecutionLevel level="AsInvoker"/>)", false, {}},
      {"no element", R"(<assembly manifestVersion="1.0"></assembly>)", false, {}},
      {"an unclosed comment hides the rest", R"(<!-- <requestedExecutionLevel level="asInvoker"/>)", false, {}},
      // Each tag's namespace prefix was once looked for back through the
      // whole text: a few MiB of tags took hours.
      {"behind 4 MiB of tags without a prefix",
       std::string(4 << 20, '<') + R"(<requestedExecutionLevel level="highestAvailable"/>)", true,
       image::ExecutionLevel::kHighestAvailable},
  };
  for (const auto& c : cases) {
    image::ExecutionLevel level = image::ExecutionLevel::kAsInvoker;
    EXPECT_EQ(image::readExecutionLevel(c.manifest, &level), c.found) << c.why;
    if (c.found) {
      EXPECT_EQ(level, c.level) << c.why;
    }

    // The same manifest stored as UTF-16 with its byte-order mark.
    std::string utf16 = "\xFF\xFE";
    for (char ch : c.manifest) {
      utf16.push_back(ch);
      utf16.push_back('\0');
    }
    EXPECT_EQ(image::readExecutionLevel(utf16, &level), c.found) << c.why << " (UTF-16)";
    if (c.found) {
      EXPECT_EQ(level, c.level) << c.why << " (UTF-16)";
    }
  }
}

TEST(ManifestLevel, SettingChangesTheValueAlone) {
  const std::string before =
      R"(<x><!-- level="x" --><requestedExecutionLevel level='asInvoker' uiAccess="false"/></x>)";
  const std::string after =
      R"(<x><!-- level="x" --><requestedExecutionLevel level='requireAdministrator' uiAccess="false"/></x>)";
  std::string text = before;
  image::Outcome refusal;
  ASSERT_TRUE(image::setExecutionLevel(&text, image::ExecutionLevel::kRequireAdministrator, &refusal))
      << image::outcomeText(refusal);
  EXPECT_EQ(text, after);
  ASSERT_TRUE(image::setExecutionLevel(&text, image::ExecutionLevel::kAsInvoker, &refusal))
      << image::outcomeText(refusal);
  EXPECT_EQ(text, before);

  std::string none = "<assembly/>";
  EXPECT_FALSE(image::setExecutionLevel(&none, image::ExecutionLevel::kHighestAvailable, &refusal));
  EXPECT_EQ(none, "<assembly/>");
  const std::string error = image::outcomeText(refusal);
  EXPECT_NE(error.find("requestedExecutionLevel"), std::string::npos) << error;
}

}  // namespace
