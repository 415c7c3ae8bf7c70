// Version information (the RT_VERSION resource, a VS_VERSIONINFO tree): the
// fixed numeric versions and flags, and one table of named texts, read from
// an image's resource and written back as one language-neutral table
// (language 0, Unicode code page 1200) that Explorer's file properties and
// the system's version functions find through its translation entry.
// Portable C++, no system calls.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "image/outcome.h"

namespace image {

// A numeric version A.B.C.D, each part 16 bits, as the fixed information
// stores it (A and B in the high double word).
struct VersionNumber {
  std::uint16_t part[4] = {0, 0, 0, 0};
  bool operator==(const VersionNumber& o) const {
    return part[0] == o.part[0] && part[1] == o.part[1] && part[2] == o.part[2] && part[3] == o.part[3];
  }
};

// Values of a freshly made fixed information, as resource compilers write
// them for an application: every defined flag bit may be set, 32-bit
// Windows on NT (the value 64-bit programs carry too), an application.
constexpr std::uint32_t kFileFlagsMask = 0x3F;
constexpr std::uint32_t kFileOsNtWindows32 = 0x00040004;
constexpr std::uint32_t kFileTypeApp = 1;

struct VersionInfo {
  VersionNumber fileVersion;
  VersionNumber productVersion;
  std::uint32_t fileFlagsMask = kFileFlagsMask;
  std::uint32_t fileFlags = 0;
  std::uint32_t fileOs = kFileOsNtWindows32;
  std::uint32_t fileType = kFileTypeApp;
  std::uint32_t fileSubtype = 0;
  std::uint32_t fileDateHigh = 0;
  std::uint32_t fileDateLow = 0;
  // Named texts ("CompanyName", "FileVersion", ...) in their order.
  std::vector<std::pair<std::u16string, std::u16string>> strings;
};

// The names the system documents for the texts of a version resource.
constexpr const char16_t* kCompanyName = u"CompanyName";
constexpr const char16_t* kFileDescription = u"FileDescription";
constexpr const char16_t* kFileVersionText = u"FileVersion";
constexpr const char16_t* kInternalName = u"InternalName";
constexpr const char16_t* kLegalCopyright = u"LegalCopyright";
constexpr const char16_t* kOriginalFilename = u"OriginalFilename";
constexpr const char16_t* kProductName = u"ProductName";
constexpr const char16_t* kProductVersionText = u"ProductVersion";

// Every length in the tree is 16 bits, so the whole resource is at most
// this many bytes.
constexpr std::size_t kMaxVersionInfoBytes = 0xFFFF;

// The text stored under `name`, or null.
const std::u16string* versionString(const VersionInfo& info, const std::u16string& name);
// Sets the text under `name`, keeping its place when it is there already.
void setVersionString(VersionInfo* info, const std::u16string& name, const std::u16string& value);

// "A.B.C.D": one to four decimal parts of 0 to 65535, missing parts 0.
// False for anything else (a sign, a space, an empty part, a fifth part).
bool parseVersionNumber(const std::u16string& text, VersionNumber* number);
// The leading "A[.B[.C[.D]]]" of a free text such as "2.1.0-beta": false
// when the text does not begin with a digit or a part passes 65535.
bool leadingVersionNumber(const std::u16string& text, VersionNumber* number);
std::string versionNumberText(const VersionNumber& number);

// Reads a VS_VERSIONINFO resource: the fixed information and the texts of
// its first string table, whatever language that table is for. False with
// `outcome` set when the tree is malformed; every length is checked against
// the bytes, so a hostile resource ends in a refusal.
bool decodeVersionInfo(const unsigned char* bytes, std::size_t size, VersionInfo* info, Outcome* outcome);

// The resource for `info`: the fixed information, one string table for
// language 0 in code page 1200, and the translation entry naming it. False
// with `outcome` set (kVersionTooLarge) when it would pass
// kMaxVersionInfoBytes.
bool encodeVersionInfo(const VersionInfo& info, std::string* bytes, Outcome* outcome);

}  // namespace image
