// The launcher settings resource: what the encoder writes reads back; an
// older reader passes over keys it doesn't know; anything malformed reads
// as the defaults, so a damaged resource can't switch a setting on.
#include <gtest/gtest.h>

#include <string>

#include "format/launcher_settings.h"

namespace {

format::LauncherSettings decode(const std::string& bytes, bool* ok) {
  format::LauncherSettings settings;
  settings.elevated = true;  // must be reset whatever the outcome
  *ok = format::decodeSettings(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), &settings);
  return settings;
}

const std::string kHeader("OXS\x01", 4);

TEST(LauncherSettings, DefaultsNeedNoResourceAndSetFieldsReadBack) {
  EXPECT_EQ(format::encodeSettings(format::LauncherSettings()), "");
  format::LauncherSettings elevated;
  elevated.elevated = true;
  const std::string bytes = format::encodeSettings(elevated);
  EXPECT_EQ(bytes, kHeader + std::string("\x01\x01\x01", 3));
  bool ok = false;
  EXPECT_TRUE(decode(bytes, &ok).elevated);
  EXPECT_TRUE(ok);
}

TEST(LauncherSettings, UnknownKeysArePassedOverAndMalformedBytesReadAsDefaults) {
  struct Case {
    const char* what;
    std::string bytes;
    bool ok;
    bool elevated;
  };
  const Case cases[] = {
      {"unknown key first", kHeader + std::string("\x7f\x03xyz\x01\x01\x01", 8), true, true},
      {"header alone", kHeader, true, false},
      {"wrong magic", std::string("OXT\x01\x01\x01\x01", 7), false, false},
      {"newer version", std::string("OXS\x02\x01\x01\x01", 7), false, false},
      {"entry cut in its value", kHeader + std::string("\x01\x01", 2), false, false},
      {"entry cut in its header", kHeader + std::string("\x01", 1), false, false},
      {"unknown key runs past the end", kHeader + std::string("\x01\x01\x01\x7f\x05xy", 7), false, false},
      {"known key, wrong length", kHeader + std::string("\x01\x02\x01\x00", 4), false, false},
      {"flag neither 0 nor 1", kHeader + std::string("\x01\x01\x02", 3), false, false},
      {"empty", std::string(), false, false},
  };
  for (const Case& c : cases) {
    bool ok = !c.ok;
    const format::LauncherSettings read = decode(c.bytes, &ok);
    EXPECT_EQ(ok, c.ok) << c.what;
    EXPECT_EQ(read.elevated, c.elevated) << c.what;
  }
}

}  // namespace
