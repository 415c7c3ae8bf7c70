// Reading one record's fields from the archive stream, in the order the
// extraction loop needs them: the name unit by unit, then size and checksum.
// Contents are read by the caller in pieces of at most kChunkBytes.
#pragma once

#include <cstdint>

#include "format/outcome.h"
#include "format/stream_reader.h"

namespace format {

// Reads 2-byte units one at a time into `name` (capacity `units`, the 0
// unit included) up to and including the first 0 unit: kRecord (a name,
// NUL-terminated in the buffer), kEnd (the lone 0 unit that ends the
// archive), kDecodeFailed (the stream could not deliver a unit) or
// kNameOverflow (no 0 unit within the buffer).
Code readRecordName(ArchiveStream& s, char16_t* name, std::size_t units);

// Reads the 8-byte size and the 4-byte stored checksum.
bool readRecordSize(ArchiveStream& s, std::uint64_t* size);
bool readRecordChecksum(ArchiveStream& s, std::uint32_t* checksum);

}  // namespace format
