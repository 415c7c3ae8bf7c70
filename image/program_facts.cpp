// Facts read from the started program's image (see program_facts.h).
#include "image/program_facts.h"

#include "image/byte_fields.h"
#include "image/pe_layout.h"

namespace image {

namespace {
// The icon group: a 6-byte header (reserved, type 1, count) and 14-byte
// entries (width, height, colours, reserved, planes, bits per pixel, bytes,
// the RT_ICON id).
constexpr std::size_t kGroupHeaderBytes = 6;
constexpr std::size_t kGroupEntryBytes = 14;
constexpr std::uint16_t kGroupTypeIcon = 1;
constexpr std::uint16_t kManifestForProcess = 1;

ResourceKey id(std::uint16_t value) { return ResourceKey::number(value); }
}  // namespace

bool readSubsystem(const unsigned char* bytes, std::uint64_t size, std::uint16_t* subsystem) {
  if (size < kDosHeaderBytes || bytes[0] != 'M' || bytes[1] != 'Z') return false;
  const std::uint32_t pe = le32(bytes + kPeOffsetField);
  if (!fits(size, pe, kSignatureBytes + kCoffHeaderBytes)) return false;
  if (bytes[pe] != 'P' || bytes[pe + 1] != 'E' || bytes[pe + 2] != 0 || bytes[pe + 3] != 0) return false;
  const std::uint64_t optional = std::uint64_t{pe} + kSignatureBytes + kCoffHeaderBytes;
  const std::uint16_t optionalSize = le16(bytes + pe + kSignatureBytes + kCoffOptionalHeaderSize);
  if (optionalSize < kOptSubsystem + 2 || !fits(size, optional, optionalSize)) return false;
  const std::uint16_t magic = le16(bytes + optional + kOptMagic);
  if (magic != kPe32Magic && magic != kPe32PlusMagic) return false;
  *subsystem = le16(bytes + optional + kOptSubsystem);
  return true;
}

Taken readIconGroup(const std::vector<ImageResource>& resources, std::vector<GroupIcon>* icons, std::string* error) {
  icons->clear();
  const ImageResource* group = findResource(resources, id(kTypeGroupIcon));
  if (group == nullptr) return Taken::kAbsent;
  if (group->size < kGroupHeaderBytes || le16(group->bytes + 2) != kGroupTypeIcon) {
    *error = "its icon group has no icon header";
    return Taken::kMalformed;
  }
  const std::size_t count = le16(group->bytes + 4);
  if (count == 0 || !fits(group->size, kGroupHeaderBytes, count * kGroupEntryBytes)) {
    *error = "its icon group is empty or cut short";
    return Taken::kMalformed;
  }
  if (count > kMaxIcons) {
    *error = "its icon group names " + std::to_string(count) + " icons, more than " + std::to_string(kMaxIcons);
    return Taken::kMalformed;
  }
  std::vector<bool> named(0x10000, false);
  std::uint64_t taken = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const unsigned char* e = group->bytes + kGroupHeaderBytes + i * kGroupEntryBytes;
    const std::uint16_t iconId = le16(e + 12);
    const ImageResource* icon = findResource(resources, id(kTypeIcon), id(iconId));
    if (icon == nullptr || named[iconId]) {
      *error = "its icon group names icon " + std::to_string(iconId) +
               (icon == nullptr ? ", which it does not hold" : " twice");
      icons->clear();
      return Taken::kMalformed;
    }
    named[iconId] = true;
    taken += icon->size;
    if (taken > kMaxIconBytes) {
      *error = "its icons come to more than " + std::to_string(kMaxIconBytes >> 20) + " MiB";
      icons->clear();
      return Taken::kMalformed;
    }
    GroupIcon g;
    g.width = e[0];
    g.height = e[1];
    g.colorCount = e[2];
    g.planes = le16(e + 4);
    g.bitCount = le16(e + 6);
    g.bytes = icon->bytes;
    g.size = icon->size;
    icons->push_back(g);
  }
  return Taken::kFound;
}

Taken readProgramVersion(const std::vector<ImageResource>& resources, VersionInfo* info, std::string* error) {
  const ImageResource* version = findResource(resources, id(kTypeVersion));
  if (version == nullptr) return Taken::kAbsent;
  if (!decodeVersionInfo(version->bytes, version->size, info, error)) return Taken::kMalformed;
  return Taken::kFound;
}

Taken readProgramLevel(const std::vector<ImageResource>& resources, ExecutionLevel* level) {
  const ImageResource* manifest = findResource(resources, id(kTypeManifest), id(kManifestForProcess));
  if (manifest == nullptr) return Taken::kAbsent;
  const std::string text(reinterpret_cast<const char*>(manifest->bytes), manifest->size);
  return readExecutionLevel(text, level) ? Taken::kFound : Taken::kAbsent;
}

}  // namespace image
