// The identities the packer records (see launcher_identity.h).
#include "format/launcher_identity.h"

#include "bytes/little_endian.h"
#include "format/sha256.h"

namespace format {

namespace {
// Each digest starts with its own label, so that no spec's bytes can give
// the same identity as some attached data's.
constexpr char kApplicationLabel[] = "ormix application identity";
constexpr char kArchiveLabel[] = "ormix archive identity";

Identity firstBytes(const Sha256Digest& digest) {
  Identity identity;
  for (std::size_t i = 0; i < kIdentityBytes; ++i) identity[i] = digest[i];
  return identity;
}

const char kHexDigits[] = "0123456789abcdef";
}  // namespace

Identity applicationIdentity(const std::u16string& specTemplate) {
  Sha256 hash;
  hash.update(kApplicationLabel, sizeof kApplicationLabel);
  for (char16_t unit : specTemplate) {
    if (unit >= u'a' && unit <= u'z') unit = static_cast<char16_t>(unit - u'a' + u'A');
    unsigned char field[2];
    le::write16(field, unit);
    hash.update(field, 2);
  }
  return firstBytes(hash.finish());
}

Identity archiveIdentity(const void* attached, std::size_t size) {
  Sha256 hash;
  hash.update(kArchiveLabel, sizeof kArchiveLabel);
  hash.update(attached, size);
  return firstBytes(hash.finish());
}

std::string identityText(const Identity& identity) {
  std::string text;
  for (unsigned char byte : identity) {
    text.push_back(kHexDigits[byte >> 4]);
    text.push_back(kHexDigits[byte & 15]);
  }
  return text;
}

std::u16string versionIdentifier(const Identity& archive) {
  const std::string digits = identityText(archive);
  return std::u16string(digits.begin(), digits.begin() + kVersionIdentifierDigits);
}

}  // namespace format
