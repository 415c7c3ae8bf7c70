// The launcher settings resource: what the encoder writes reads back; an
// older reader passes over keys it doesn't know; anything malformed reads
// as the defaults, so a damaged resource can't switch a setting on.
#include <gtest/gtest.h>

#include <string>

#include "format/launcher_settings.h"

namespace {

// Checks the launcher settings encoding byte by byte: a four-byte header, then entries made of a
// key byte, a length byte and the value. The tests build such strings by hand or with
// encodeSettings and pass them through this helper, which starts from a struct with a setting
// already on, so a decoder that leaves old values behind is caught. Reading is all or nothing: one
// bad entry turns off even the settings read before it. The splash test stands apart and checks
// only how image bytes are classified.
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
  // Key 1, length 1, value 1. The explicit length matters in such literals, since a plain C string
  // would end at the first zero byte.
  EXPECT_EQ(bytes, kHeader + std::string("\x01\x01\x01", 3));
  bool ok = false;
  EXPECT_TRUE(decode(bytes, &ok).elevated);
  EXPECT_TRUE(ok);

  // What pack writes by default: the window and the dialog on, the delay
  // left out while it has its default.
  format::LauncherSettings shown;
  shown.progressWindow = true;
  shown.errorDialog = true;
  // Keys 2 and 4 in ascending order. Key 3, the delay, would stand between them.
  EXPECT_EQ(format::encodeSettings(shown), kHeader + std::string("\x02\x01\x01\x04\x01\x01", 6));
  // 60000 is the largest delay shown to be accepted; the next test refuses 60001.
  shown.progressDelayMs = 60000;
  const format::LauncherSettings read = decode(format::encodeSettings(shown), &ok);
  EXPECT_TRUE(ok);
  EXPECT_TRUE(read.progressWindow);
  EXPECT_TRUE(read.errorDialog);
  EXPECT_EQ(read.progressDelayMs, 60000u);
  EXPECT_FALSE(read.elevated);
  EXPECT_FALSE(read.keepOldVersions);

  // Keeping old versions is an entry of its own, after the identities.
  format::LauncherSettings keeping;
  keeping.keepOldVersions = true;
  EXPECT_EQ(format::encodeSettings(keeping), kHeader + std::string("\x09\x01\x01", 3));
  keeping.identified = true;
  keeping.application.fill(0xaa);
  keeping.archive.fill(0xbb);
  const std::string identified = format::encodeSettings(keeping);
  // The entry must come last even though the identities, which were set after it, add entries of
  // their own.
  EXPECT_EQ(identified.substr(identified.size() - 3), std::string("\x09\x01\x01", 3));
  EXPECT_TRUE(decode(identified, &ok).keepOldVersions);
  EXPECT_TRUE(ok);
  EXPECT_FALSE(decode(kHeader + std::string("\x09\x01\x02", 3), &ok).keepOldVersions);
  EXPECT_FALSE(ok);
}

TEST(LauncherSettings, ADelayOutOfRangeOrOfAnotherLengthReadsAsTheDefaults) {
  bool ok = true;
  // The window entry is valid and comes first, yet it must not survive the bad delay after it. The
  // value is little endian: 61 ea 00 00 is 0xEA61, or 60001.
  format::LauncherSettings read = decode(kHeader + std::string("\x02\x01\x01\x03\x04\x61\xea\x00\x00", 9), &ok);
  EXPECT_FALSE(ok);  // 60001 ms
  EXPECT_FALSE(read.progressWindow);
  EXPECT_EQ(read.progressDelayMs, format::kDefaultProgressDelayMs);
  // Two bytes holding 16, a delay within range, so only the length can be the reason for refusal.
  read = decode(kHeader + std::string("\x03\x02\x10\x00", 4), &ok);
  EXPECT_FALSE(ok);
  // Zero is a valid delay and must stay distinct from a missing entry, which gives the default.
  read = decode(kHeader + std::string("\x03\x04\x00\x00\x00\x00", 6), &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(read.progressDelayMs, 0u);
}

TEST(LauncherSettings, SplashKindsByTheirFirstBytes) {
  const std::string png("\x89PNG\r\n\x1a\n....", 12);
  // 18 bytes in all, the shortest BMP accepted here; cutting it to 17 below makes it unknown.
  const std::string bmp("BM" + std::string(16, '\0'));
  auto kind = [](const std::string& b) {
    return format::splashKind(reinterpret_cast<const unsigned char*>(b.data()), b.size());
  };
  EXPECT_EQ(kind(png), format::SplashKind::kPng);
  EXPECT_EQ(kind(bmp), format::SplashKind::kBmp);
  EXPECT_EQ(kind(png.substr(0, 7)), format::SplashKind::kNone);
  EXPECT_EQ(kind(bmp.substr(0, 17)), format::SplashKind::kNone);
  // Also 18 bytes long, so it is refused for its first bytes and not for its size.
  EXPECT_EQ(kind("GIF89a" + std::string(12, '\0')), format::SplashKind::kNone);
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
    // Starts as the opposite of the expected result, so a stale value can't pass the check.
    bool ok = !c.ok;
    const format::LauncherSettings read = decode(c.bytes, &ok);
    EXPECT_EQ(ok, c.ok) << c.what;
    EXPECT_EQ(read.elevated, c.elevated) << c.what;
  }
}

}  // namespace
