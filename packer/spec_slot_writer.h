// The extraction-spec slot inside a launcher image's bytes: found by its
// marker, read for `list`, rewritten by `pack --extraction-spec` in the copy
// of the stub. Portable; works on the file's bytes as they are on disk.
#pragma once

#include <cstddef>
#include <string>

#include "format/outcome.h"

namespace pack {

// Looks for the marker in `image`: kOk, with `textOffset` the offset of the
// slot's first UTF-16 unit, or kSlotMissing, kSlotAmbiguous or
// kSlotTruncated (format/outcome.h).
format::Code findSpecSlot(const unsigned char* image, std::size_t bytes, std::size_t* textOffset);

// The template in the slot: the units up to the first NUL, at most
// kSpecSlotUnits - 1 of them.
std::u16string readSpecSlot(const unsigned char* image, std::size_t textOffset);

// Writes `spec` (at most kSpecSlotUnits - 1 units, already checked) into the
// slot and fills the rest of it with NUL units, so that nothing of the
// build's template stays behind.
void writeSpecSlot(unsigned char* image, std::size_t textOffset, const std::u16string& spec);

}  // namespace pack
