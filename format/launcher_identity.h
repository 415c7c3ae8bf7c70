// What the packer records about the launcher it writes, so that a folder
// the launcher unpacked into can say which launcher made it
// (dir_index.h): the application's identity, the same for every version
// of it, and the archive's, which changes with any byte of what is packed.
// Both are the first 16 bytes of a SHA-256 digest; the packer computes
// them, the launcher only compares them. Portable C++.
#pragma once

#include <array>
#include <cstddef>
#include <string>

namespace format {

constexpr std::size_t kIdentityBytes = 16;
using Identity = std::array<unsigned char, kIdentityBytes>;

// The application is what unpacks into one family of folders: its identity
// is the digest of the extraction spec as the packer writes it, ASCII
// letters folded to upper case (Windows takes either case for the same
// folder). Two builds packed with the same spec share it; another spec is
// another application.
Identity applicationIdentity(const std::u16string& specTemplate);

// The digest of the attached data, every byte of the resource.
Identity archiveIdentity(const void* attached, std::size_t size);

// The version identifier: a short text for the archive's identity (its
// first kVersionIdentifierDigits hexadecimal digits, lower case), the same
// for the same archive, so that packing stays reproducible.
constexpr std::size_t kVersionIdentifierDigits = 12;
std::u16string versionIdentifier(const Identity& archive);

// 32 lower-case hexadecimal digits.
std::string identityText(const Identity& identity);

}  // namespace format
