// Version information: version numbers as options give them; the resource
// the packer writes, read back through the system's own version functions
// (GetFileVersionInfoW / VerQueryValueW) from a launcher written by the image
// writer; a resource compiler's output read by the decoder; and cut or
// oversized resources refused.
#include <windows.h>

#include <gtest/gtest.h>

#include "image/image_writer.h"
#include "image/program_facts.h"
#include "image/version_info.h"
#include "tests/shipping/shipping_harness.h"
#include "tests/support/fixtures.h"

using namespace testsupport;

namespace {

TEST(VersionNumbers, WholeAndLeadingForms) {
  const struct {
    const char16_t* text;
    bool whole;    // parseVersionNumber accepts it
    bool leading;  // leadingVersionNumber accepts it
    image::VersionNumber number;
  } cases[] = {
      {u"1.2.3.4", true, true, {{1, 2, 3, 4}}},
      {u"65535.0.0.65535", true, true, {{65535, 0, 0, 65535}}},
      {u"2.1", true, true, {{2, 1, 0, 0}}},
      {u"7", true, true, {{7, 0, 0, 0}}},
      {u"2.1.0-beta", false, true, {{2, 1, 0, 0}}},
      {u"2.1.beta", false, true, {{2, 1, 0, 0}}},
      {u"2024 Edition", false, true, {{2024, 0, 0, 0}}},
      {u"1.2.3.4.5", false, true, {{1, 2, 3, 4}}},
      {u"1.2.", false, true, {{1, 2, 0, 0}}},
      {u"65536.0", false, false, {}},
      {u"1.99999", false, false, {}},
      {u"", false, false, {}},
      {u".1", false, false, {}},
      {u"v2.1", false, false, {}},
      {u"-1.0", false, false, {}},
      {u" 1.0", false, false, {}},
      {u"1..2", false, true, {{1, 0, 0, 0}}},
  };
  for (const auto& c : cases) {
    const std::string shown = narrow(std::wstring(c.text, c.text + std::char_traits<char16_t>::length(c.text)));
    image::VersionNumber whole, leading;
    EXPECT_EQ(image::parseVersionNumber(c.text, &whole), c.whole) << shown;
    EXPECT_EQ(image::leadingVersionNumber(c.text, &leading), c.leading) << shown;
    if (c.whole) {
      EXPECT_TRUE(whole == c.number) << shown;
    }
    if (c.leading) {
      EXPECT_TRUE(leading == c.number) << shown;
    }
  }
}

std::wstring wide16(const std::u16string& s) { return std::wstring(s.begin(), s.end()); }

TEST(VersionInfo, WrittenResourceReadsBackThroughTheSystem) {
  image::VersionInfo info;
  info.fileVersion = {{2, 7, 1, 828}};
  info.productVersion = {{2, 7, 0, 0}};
  info.fileFlags = 0x2;  // a pre-release
  // Texts of odd and even lengths, so every padding rule is crossed, and
  // text beyond ASCII.
  image::setVersionString(&info, image::kCompanyName, u"Th\u00e9 Company");
  image::setVersionString(&info, image::kFileDescription, u"Ab");
  image::setVersionString(&info, image::kFileVersionText, u"2.7.1.828");
  image::setVersionString(&info, image::kProductName, u"\u5de5\u5177 Suite");
  image::setVersionString(&info, image::kProductVersionText, u"2.7.0-beta");
  image::setVersionString(&info, image::kLegalCopyright, u"");
  std::string bytes, error;
  image::Outcome refusal;
  ASSERT_TRUE(image::encodeVersionInfo(info, &bytes, &refusal)) << image::outcomeText(refusal);

  const std::wstring dir = freshDir(L"version-info");
  const std::wstring exe = dir + L"\\versioned.exe";
  ASSERT_TRUE(shiptest::writeStubWith(exe, {image::neutralResource(image::kTypeVersion, 1, bytes)}, &error)) << error;

  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(exe.c_str(), &ignored);
  ASSERT_GT(size, 0u) << GetLastError();
  std::string block(size, '\0');
  ASSERT_TRUE(GetFileVersionInfoW(exe.c_str(), 0, size, &block[0]));

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
  EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  EXPECT_EQ(fixed->dwFileVersionMS, (2u << 16) | 7u);
  EXPECT_EQ(fixed->dwFileVersionLS, (1u << 16) | 828u);
  EXPECT_EQ(fixed->dwProductVersionMS, (2u << 16) | 7u);
  EXPECT_EQ(fixed->dwProductVersionLS, 0u);
  EXPECT_EQ(fixed->dwFileFlags, 0x2u);
  EXPECT_EQ(fixed->dwFileOS, 0x40004u);
  EXPECT_EQ(fixed->dwFileType, 1u);

  // The translation names the table a reader then opens: language neutral,
  // Unicode.
  WORD* translation = nullptr;
  ASSERT_TRUE(
      VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &length));
  ASSERT_EQ(length, 4u);
  EXPECT_EQ(translation[0], 0u);
  EXPECT_EQ(translation[1], 1200u);
  for (const auto& s : info.strings) {
    const std::wstring query = L"\\StringFileInfo\\000004B0\\" + wide16(s.first);
    wchar_t* text = nullptr;
    ASSERT_TRUE(VerQueryValueW(block.data(), query.c_str(), reinterpret_cast<void**>(&text), &length)) << narrow(query);
    EXPECT_EQ(std::wstring(text), wide16(s.second)) << narrow(query);
  }

  // And the decoder reads back what the encoder wrote.
  image::VersionInfo back;
  ASSERT_TRUE(
      image::decodeVersionInfo(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), &back, &refusal))
      << image::outcomeText(refusal);
  EXPECT_TRUE(back.fileVersion == info.fileVersion);
  EXPECT_TRUE(back.productVersion == info.productVersion);
  EXPECT_EQ(back.fileFlags, info.fileFlags);
  EXPECT_EQ(back.strings, info.strings);
  removeTree(dir);
}

TEST(VersionInfo, ReadsAResourceCompilersOutput) {
  const std::string app = readFile(binPath(L"ormix-shipped-app.exe"));
  std::vector<image::ImageResource> resources;
  std::string error;
  ASSERT_TRUE(shiptest::resourcesOf(app, &resources, &error)) << error;
  image::VersionInfo info;
  image::Outcome refusal;
  ASSERT_EQ(image::readProgramVersion(resources, &info, &refusal), image::Presence::kFound)
      << image::outcomeText(refusal);
  EXPECT_EQ(image::versionNumberText(info.fileVersion), "3.1.4.15");
  EXPECT_EQ(image::versionNumberText(info.productVersion), "3.1.0.0");
  EXPECT_EQ(info.fileFlags, 0x2u);
  const std::vector<std::pair<std::u16string, std::u16string>> expected = {
      {u"CompanyName", u"Example Works"},
      {u"FileDescription", u"Shipped app fixture"},
      {u"FileVersion", u"3.1.4.15"},
      {u"LegalCopyright", u"(c) Example Works"},
      {u"OriginalFilename", u"shipped-app.exe"},
      {u"ProductName", u"Shipped App"},
      {u"ProductVersion", u"3.1-rc2"},
  };
  EXPECT_EQ(info.strings, expected);
}

TEST(VersionInfo, CutAndOversizedResourcesAreRefused) {
  image::VersionInfo info;
  image::setVersionString(&info, image::kProductName, u"Cut Short");
  std::string bytes, error;
  image::Outcome refusal;
  ASSERT_TRUE(image::encodeVersionInfo(info, &bytes, &refusal)) << image::outcomeText(refusal);
  // Every prefix: the root's length then points past the bytes. Each is
  // copied to a buffer of its own size, so a read past it would fault on a
  // page boundary more often than not.
  for (std::size_t size = 0; size < bytes.size(); ++size) {
    std::vector<unsigned char> cut(bytes.begin(), bytes.begin() + size);
    image::VersionInfo back;
    EXPECT_FALSE(image::decodeVersionInfo(cut.data(), cut.size(), &back, &refusal)) << size;
  }
  // A block whose length is below its own header would loop for ever.
  std::string zeroChild = bytes;
  zeroChild[92] = zeroChild[93] = 0;  // the first child's length, after the fixed information
  image::VersionInfo back;
  EXPECT_FALSE(image::decodeVersionInfo(reinterpret_cast<const unsigned char*>(zeroChild.data()), zeroChild.size(),
                                        &back, &refusal));

  image::VersionInfo huge;
  image::setVersionString(&huge, image::kFileDescription, std::u16string(40000, u'x'));
  EXPECT_FALSE(image::encodeVersionInfo(huge, &bytes, &refusal));
  error = image::outcomeText(refusal);
  EXPECT_NE(error.find("64 KiB"), std::string::npos) << error;
}

}  // namespace
