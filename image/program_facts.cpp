// Facts read from the started program's image (see program_facts.h).
#include "image/program_facts.h"

#include <utility>

#include "image/byte_fields.h"
#include "image/pe_layout.h"

namespace image {

namespace {
// This is the resource name under which an executable's own process manifest is stored;
// readProgramLevel looks for this name alone, so a manifest under another number is not
// considered.
constexpr std::uint16_t kManifestForProcess = 1;

ResourceKey id(std::uint16_t value) { return ResourceKey::number(value); }

Presence malformed(Outcome* outcome, Code code) {
  refuse(outcome, code);
  return Presence::kMalformed;
}
}  // namespace

// Works for PE32 and PE32+ alike, because the field sits at offset 68 in both optional headers.
// `subsystem` is written only on success.
bool readSubsystem(const unsigned char* bytes, std::uint64_t size, std::uint16_t* subsystem) {
  ImageHeaders headers;
  Outcome unused;
  if (!readImageHeaders(bytes, size, &headers, &unused)) return false;
  if (headers.magic != kPe32Magic && headers.magic != kPe32PlusMagic) return false;
  // The optional header's stated size must cover the 2-byte field, so it has to be at least 68 + 2
  // = 70 bytes.
  if (headers.file.optionalSize < kOptSubsystem + 2) return false;
  *subsystem = le::read16(bytes + headers.optionalOffset + kOptSubsystem);
  return true;
}

// Looks in two steps: first the 4 bytes of the configuration's own size, then the whole stretch up
// to the end of the CHPE pointer. That stretch is 200 + 8 = 208 bytes, so a configuration that
// gives its size as 207 counts as having no pointer.
bool holdsHybridCode(const PeImage& image) {
  if (!image.pe32Plus || image.directoryCount <= kDirLoadConfig) return false;
  const Directory& config = image.directories[kDirLoadConfig];
  if (config.address == 0) return false;
  const unsigned char* size = bytesAt(image, config.address, 4);
  // The fields present are the ones its own size covers.
  if (size == nullptr || le::read32(size + kLoadConfigSize) < kLoadConfigChpeMetadata + 8) return false;
  const unsigned char* fields = bytesAt(image, config.address, kLoadConfigChpeMetadata + 8);
  return fields != nullptr && le::read64(fields + kLoadConfigChpeMetadata) != 0;
}

// Collects the icons in group order. `icons` is emptied first and again on a refusal inside the
// loop, so a caller never gets part of a group.
Presence readIconGroup(const std::vector<ImageResource>& resources, std::vector<IconImage>* icons, Outcome* outcome) {
  icons->clear();
  const ImageResource* group = findResource(resources, id(kTypeGroupIcon));
  if (group == nullptr) return Presence::kAbsent;
  if (group->size < kIconGroupHeaderBytes || le::read16(group->bytes + 2) != kIconGroupTypeIcon) {
    return malformed(outcome, kIconHeaderMissing);
  }
  const std::size_t count = le::read16(group->bytes + 4);
  // The entry count comes from the file, so the entries must fit in the resource before the loop
  // reads them. A group of zero icons is refused with the same code.
  if (count == 0 || !fits(group->size, kIconGroupHeaderBytes, count * kIconGroupEntryBytes)) {
    return malformed(outcome, kIconGroupCut);
  }
  if (count > kMaxIcons) {
    malformed(outcome, kTooManyIcons);
    // Set after malformed(), which resets the whole outcome; the same holds for `index` below.
    outcome->count = count;
    return Presence::kMalformed;
  }
  // One flag for each possible 16-bit id, so that any id read from an entry is a valid index.
  std::vector<bool> named(0x10000, false);
  std::uint64_t taken = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const unsigned char* e = group->bytes + kIconGroupHeaderBytes + i * kIconGroupEntryBytes;
    const std::uint16_t iconId = le::read16(e + 12);
    const ImageResource* icon = findResource(resources, id(kTypeIcon), id(iconId));
    if (icon == nullptr || named[iconId]) {
      malformed(outcome, icon == nullptr ? kIconNotHeld : kIconTwice);
      outcome->index = iconId;
      icons->clear();
      return Presence::kMalformed;
    }
    named[iconId] = true;
    taken += icon->size;
    // Tested before the copy, so the icon that passes the limit is never copied.
    if (taken > kMaxIconBytes) {
      icons->clear();
      return malformed(outcome, kIconsTooLarge);
    }
    IconImage g;
    g.width = e[0];
    g.height = e[1];
    g.colorCount = e[2];
    g.planes = le::read16(e + 4);
    g.bitCount = le::read16(e + 6);
    // The length comes from the icon resource found, not from the byte count that the group entry
    // also carries.
    g.data.assign(reinterpret_cast<const char*>(icon->bytes), icon->size);
    icons->push_back(std::move(g));
  }
  return Presence::kFound;
}

Presence readProgramVersion(const std::vector<ImageResource>& resources, VersionInfo* info, Outcome* outcome) {
  const ImageResource* version = findResource(resources, id(kTypeVersion));
  if (version == nullptr) return Presence::kAbsent;
  if (!decodeVersionInfo(version->bytes, version->size, info, outcome)) return Presence::kMalformed;
  return Presence::kFound;
}

// Has no malformed result: a manifest from which readExecutionLevel gets no level is reported like
// a missing one.
Presence readProgramLevel(const std::vector<ImageResource>& resources, ExecutionLevel* level) {
  const ImageResource* manifest = findResource(resources, id(kTypeManifest), id(kManifestForProcess));
  if (manifest == nullptr) return Presence::kAbsent;
  const std::string text(reinterpret_cast<const char*>(manifest->bytes), manifest->size);
  return readExecutionLevel(text, level) ? Presence::kFound : Presence::kAbsent;
}

}  // namespace image
