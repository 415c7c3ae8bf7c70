// Record field reads over the archive stream (see record_reader.h).
#include "format/record_reader.h"

#include "bytes/little_endian.h"
#include "format/attached_format.h"

namespace format {

// Decodes a record's fields from the stream as little-endian values, each call continuing where
// the last one stopped. The position of the first 0 unit decides a name's outcome: at index 0 it
// is kEnd, later kRecord.
Code readRecordName(ArchiveStream& s, char16_t* name, std::size_t units) {
  for (std::size_t i = 0; i < units; ++i) {
    unsigned char b[2];
    if (!streamRead(s, b, 2)) return kDecodeFailed;
    const char16_t unit = static_cast<char16_t>(le::read16(b));
    name[i] = unit;
    if (unit == 0) return i == 0 ? kEnd : kRecord;
  }
  // With `units` at 4, three units and their 0 fit; four nonzero units end here, with no NUL in
  // the buffer.
  return kNameOverflow;
}

bool readRecordSize(ArchiveStream& s, std::uint64_t* size) {
  unsigned char b[kSizeBytes];
  // On failure the caller's value is left unchanged.
  if (!streamRead(s, b, sizeof b)) return false;
  *size = le::read64(b);
  return true;
}

bool readRecordChecksum(ArchiveStream& s, std::uint32_t* checksum) {
  unsigned char b[kChecksumBytes];
  if (!streamRead(s, b, sizeof b)) return false;
  *checksum = le::read32(b);
  return true;
}

}  // namespace format
