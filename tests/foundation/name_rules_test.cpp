// The record-name rules on names at and across each rule's edge: what
// Windows would resolve to another file, a device or a place outside the
// extraction directory is refused for its own reason, what it leaves as it
// is passes. Portable: the host build's tests (tests/host/) run it under
// the sanitizers too.
#include <gtest/gtest.h>

#include <string>

#include "format/attached_format.h"
#include "format/name_rules.h"

namespace {

TEST(NameRules, EachNameIsRefusedForItsOwnReasonOrPasses) {
  const struct {
    std::u16string name;
    format::Code problem;
  } cases[] = {
      {u"app.exe", format::kOk},
      {u"data\\sub dir\\f.bin", format::kOk},
      {u".hidden\\..x\\x..y", format::kOk},  // dots inside a part stay
      {u"console.txt", format::kOk},         // a device's name must be the whole stem
      {u"COM10", format::kOk},
      {u"\u00e9t\u00e9\\\U0001F600.txt", format::kOk},
      {std::u16string(format::kMaxNameUnits, u'a'), format::kOk},
      {u"", format::kNameEmpty},
      {std::u16string(format::kMaxNameUnits + 1, u'a'), format::kNameTooLong},
      {std::u16string(u"a\0b", 3), format::kNameHasNul},
      {u"\\abs", format::kNameAbsolute},
      {u"C:x", format::kNameHasDrive},
      {u"a\\..\\b", format::kNameHasDotDot},
      {u"..", format::kNameHasDotDot},
      {u"a\\\\b", format::kNameHasEmptyPart},
      {u"a\\", format::kNameHasEmptyPart},
      {u"a/b", format::kNameHasBadChar},
      {u"ab:stream", format::kNameHasBadChar},
      {u"tab\there", format::kNameHasBadChar},
      {u"what?", format::kNameHasBadChar},
      {u"a.\\b", format::kNameHasDroppedEnd},
      {u"b ", format::kNameHasDroppedEnd},
      {u"...", format::kNameHasDroppedEnd},
      {u".", format::kNameHasDroppedEnd},
      {u"nul.txt", format::kNameIsDevice},
      {u"dir\\Prn .log", format::kNameIsDevice},
      {u"CONOUT$", format::kNameIsDevice},
      {u"lpt\u00b9", format::kNameIsDevice},
      {u"com0.x", format::kNameIsDevice},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(format::utf8FromUtf16(c.name));
    EXPECT_EQ(format::checkName(c.name), c.problem) << format::outcomeName(format::checkName(c.name));
  }
  // A folder's own part is judged alone, before anything below it.
  EXPECT_EQ(format::checkNamePart(u"aux"), format::kNameIsDevice);
  EXPECT_EQ(format::checkNamePart(u"dir"), format::kOk);
  EXPECT_EQ(format::checkNamePart(u""), format::kNameHasEmptyPart);
}

}  // namespace
