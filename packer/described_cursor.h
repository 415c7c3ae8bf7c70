// The format's record cursor for list, verify and extract, with every
// failure turned into a sentence that says which record and what went
// wrong. Portable: the bytes may come from a loaded exe or from memory.
#pragma once

#include <cstdint>
#include <string>

#include "format/record_cursor.h"

namespace pack {

// One record's fields, as the cursor read them.
struct RecordFields {
  std::u16string name;
  std::uint64_t size = 0;
  std::uint32_t checksum = 0;  // the stored field
};

enum RecordStep { kRecordRead = 0, kRecordsEnd, kRecordProblem };

// Checks the "VOQ" header and opens the stream over the frames.
bool openRecords(format::RecordCursor& c, const unsigned char* attached, std::uint64_t bytes, std::string* problem);
// The next record's name, size and checksum; what is left of the contents
// of the one before is read first. `c.records` counts the records begun so
// far, for the caller's own sentences.
RecordStep nextRecord(format::RecordCursor& c, RecordFields* record, std::string* problem);
// The next `bytes` of the current record's contents.
bool readContents(format::RecordCursor& c, void* dest, std::uint64_t bytes, std::string* problem);
// Reads the rest of the current record's contents; with `crc` given, their
// CRC-32 is carried on from its value.
bool skipContents(format::RecordCursor& c, std::uint32_t* crc, std::string* problem);
void closeRecords(format::RecordCursor& c);

// How far the decoder got through the compressed bytes (for progress).
std::uint64_t spanBytesDone(const format::RecordCursor& c);
std::uint64_t spanBytesTotal(const format::RecordCursor& c);

}  // namespace pack
