// The pack-time template checker against a table of templates, and against
// the launcher's own expander: every template the checker accepts expands,
// and every one it refuses fails to expand; and the pack-time {VERSION},
// found where the launcher's tokenizer finds a key.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "format/spec_template.h"
#include "format/version_placeholder.h"
#include "paths/expand_spec.h"

namespace {

struct Case {
  const char16_t* text;
  format::Code problem;
  std::size_t position;  // of the offending unit, when refused
  bool dropped;          // accepted with an open placeholder left at the end
};

const Case kCases[] = {
    {u"C:\\Users\\tovek\\AppData\\Local\\Quorvane\\onefile_cache", format::kOk, 0, false},
    {u"{TEMP}\\unpack_{PID}_{TIME}", format::kOk, 0, false},
    {u"{temp}\\{Program_Base}_{cache_dir}{HOME}{PROGRAM}{PROGRAM_DIR}", format::kOk, 0, false},
    {u"x{TEMP", format::kOk, 0, true},
    {u"{AB{HOME}", format::kOk, 0, false},  // the second "{" starts the key anew
    {u"{HOME}\\{", format::kOk, 0, true},
    {u"{USER}", format::kSpecUnknownKey, 5, false},
    {u"{TEMP }", format::kSpecUnknownKey, 6, false},
    {u"{T\u00c9MP}", format::kSpecUnknownKey, 5, false},
    {u"{}", format::kSpecEmptyKey, 1, false},
    {u"}", format::kSpecStrayClose, 0, false},
    {u"abc}", format::kSpecStrayClose, 3, false},
    {u"{TEMP}}", format::kSpecStrayClose, 6, false},
    {u"", format::kSpecEmpty, 0, false},
};

std::u16string repeat(char16_t c, std::size_t n) { return std::u16string(n, c); }

// What the launcher makes of the template: true when it expands.
bool launcherExpands(const std::u16string& text) {
  const std::wstring t(text.begin(), text.end());
  static wchar_t output[4096];
  return launcher::expandSpec(output, t.c_str(), 4096);
}

TEST(SpecTemplate, TableOfTemplates) {
  for (const Case& c : kCases) {
    const std::u16string text = c.text;
    SCOPED_TRACE(std::string(text.begin(), text.end()));
    const format::SpecTemplateCheck check = format::checkSpecTemplate(text);
    EXPECT_EQ(check.problem, c.problem);
    if (c.problem != format::kOk) {
      EXPECT_EQ(check.position, c.position);
    }
    EXPECT_EQ(check.droppedPlaceholder, c.dropped);
  }
}

TEST(SpecTemplate, LengthAndKeyLimits) {
  EXPECT_EQ(format::checkSpecTemplate(repeat(u'a', 4095)).problem, format::kOk);
  EXPECT_EQ(format::checkSpecTemplate(repeat(u'a', 4096)).problem, format::kSpecTooLong);
  // Keys of a thousand units and more name nothing, as short unknown ones.
  EXPECT_EQ(format::checkSpecTemplate(u"{" + repeat(u'A', 1023) + u"}").problem, format::kSpecUnknownKey);
  EXPECT_EQ(format::checkSpecTemplate(u"{" + repeat(u'A', 1024) + u"}").problem, format::kSpecUnknownKey);
  EXPECT_EQ(format::checkSpecTemplate(u"{TEMP}" + std::u16string(1, u'\0') + u"x").problem, format::kSpecHasNul);
}

TEST(SpecTemplate, AgreesWithTheLauncherExpander) {
  std::vector<std::u16string> templates;
  for (const Case& c : kCases) {
    // An empty template expands (to nothing); the packer refuses it on
    // purpose, as it would put the files at the root of the current drive.
    if (c.problem != format::kSpecEmpty) templates.push_back(c.text);
  }
  templates.push_back(repeat(u'a', 4095));
  templates.push_back(u"{" + repeat(u'A', 1023) + u"}");
  templates.push_back(u"{" + repeat(u'A', 1030) + u"}");
  templates.push_back(u"{" + repeat(u'A', 1030));
  for (const char* key : format::kSpecKeys)
    templates.push_back(u"{" + std::u16string(key, key + std::strlen(key)) + u"}");
  for (const std::u16string& t : templates) {
    SCOPED_TRACE(std::string(t.begin(), t.begin() + std::min<std::size_t>(t.size(), 40)));
    EXPECT_EQ(format::checkSpecTemplate(t).problem == format::kOk, launcherExpands(t));
  }
}

TEST(SpecTemplate, VersionIsReplacedWhereTheLauncherWouldReadAKey) {
  const struct {
    const char16_t* text;
    const char16_t* replaced;
    std::size_t count;
  } cases[] = {
      {u"{CACHE_DIR}\\MyApp\\{VERSION}", u"{CACHE_DIR}\\MyApp\\0123456789ab", 1},
      {u"{HOME}\\{version}_{Version}", u"{HOME}\\0123456789ab_0123456789ab", 2},
      {u"{HOME}\\{AB{VERSION}x", u"{HOME}\\0123456789abx", 1},                // "{AB" the launcher would drop
      {u"{HOME}\\{VERSIONS}\\{VERSION", u"{HOME}\\{VERSIONS}\\{VERSION", 0},  // another key; left open
      {u"{HOME}\\VERSION}", u"{HOME}\\VERSION}", 0},
      {u"{HOME}\\1.0", u"{HOME}\\1.0", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)));
    EXPECT_EQ(format::countVersionPlaceholders(c.text), c.count);
    EXPECT_EQ(format::replaceVersionPlaceholders(c.text, u"0123456789ab"), c.replaced);
  }
  // The launcher itself refuses the key: a stub that carries it unreplaced
  // (one built with CMake alone) fails as on any unknown key.
  EXPECT_FALSE(launcherExpands(u"{HOME}\\{VERSION}"));
}

}  // namespace

namespace {

TEST(SpecTemplate, VersionPlaceIsRecordedOnlyForAWholeComponentBeforeLiteralText) {
  const struct {
    const char16_t* text;
    bool placed;
    std::size_t tail;
  } cases[] = {
      {u"{CACHE_DIR}\\MyApp\\{VERSION}", true, 0},
      {u"{CACHE_DIR}\\MyApp\\{version}\\bin", true, 4},
      {u"{CACHE_DIR}\\MyApp\\{VERSION}\\", true, 1},
      {u"{HOME}\\{AB{VERSION}", true, 0},           // the dropped "{AB" leaves the component whole
      {u"{CACHE_DIR}\\MyApp-{VERSION}", false, 0},  // part of a component
      {u"{CACHE_DIR}\\MyApp\\{VERSION}.1", false, 0},
      {u"{CACHE_DIR}\\{VERSION}\\{PID}", false, 0},  // a placeholder after it
      {u"{CACHE_DIR}\\{VERSION}\\{VERSION}", false, 0},
      {u"{VERSION}\\x", false, 0},  // nothing before it
      {u"{CACHE_DIR}\\MyApp", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)));
    std::size_t tail = 99;
    EXPECT_EQ(format::versionComponentTail(c.text, &tail), c.placed);
    if (c.placed) {
      EXPECT_EQ(tail, c.tail);
    }
  }
}

}  // namespace
