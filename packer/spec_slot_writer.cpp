// Spec slot search, read and rewrite (see spec_slot_writer.h).
#include "packer/spec_slot_writer.h"

#include <algorithm>
#include <functional>

#include "bytes/little_endian.h"
#include "format/attached_format.h"
#include "format/spec_slot.h"

namespace pack {

namespace {
// Each UTF-16 unit takes two bytes on disk, so this is the byte length of the slot's text, its
// closing NUL unit included.
constexpr std::size_t kSlotTextBytes = format::kSpecSlotUnits * 2;
}

format::Code findSpecSlot(const unsigned char* image, std::size_t bytes, std::size_t* textOffset) {
  const unsigned char* marker = reinterpret_cast<const unsigned char*>(format::kSpecSlotMarker);
  // The ARM64 toolchain's standard library (libc++ 14) has no Boyer-Moore
  // searchers yet: there the plain one, whose cost on a stub of a few
  // hundred KiB nobody would notice.
#if defined(__cpp_lib_boyer_moore_searcher)
  const std::boyer_moore_horspool_searcher<const unsigned char*> searcher(marker,
                                                                          marker + format::kSpecSlotMarkerBytes);
#else
  const std::default_searcher<const unsigned char*> searcher(marker, marker + format::kSpecSlotMarkerBytes);
#endif
  const unsigned char* end = image + bytes;
  const unsigned char* first = std::search(image, end, searcher);
  if (first == end) return format::kSlotMissing;
  if (std::search(first + 1, end, searcher) != end) return format::kSlotAmbiguous;
  const std::size_t text = static_cast<std::size_t>(first - image) + format::kSpecSlotMarkerBytes;
  if (bytes - text < kSlotTextBytes) return format::kSlotTruncated;
  *textOffset = text;
  return format::kOk;
}

std::u16string readSpecSlot(const unsigned char* image, std::size_t textOffset) {
  std::u16string spec;
  for (std::size_t i = 0; i + 1 < format::kSpecSlotUnits; ++i) {
    const char16_t unit = le::read16(image + textOffset + 2 * i);
    if (unit == 0) break;
    spec.push_back(unit);
  }
  return spec;
}

void writeSpecSlot(unsigned char* image, std::size_t textOffset, const std::u16string& spec) {
  unsigned char* p = image + textOffset;
  for (std::size_t i = 0; i < format::kSpecSlotUnits; ++i) {
    const char16_t unit = i < spec.size() && i + 1 < format::kSpecSlotUnits ? spec[i] : 0;
    le::write16(p + 2 * i, unit);
  }
}

}  // namespace pack
