// Walking the records of attached data for list, verify and extract: the
// format's record cursor, with every failure turned into a sentence that
// says which record and what went wrong. Portable: the bytes may come from a
// loaded exe or from memory.
#pragma once

#include <cstdint>
#include <string>

#include "format/record_cursor.h"

namespace pack {

// `records` counts the records begun so far, for the caller's own sentences.
using ArchiveWalk = format::RecordCursor;

struct WalkRecord {
  std::u16string name;
  std::uint64_t size = 0;
  std::uint32_t checksum = 0;  // the stored field
};

enum WalkStep { kWalkRecord = 0, kWalkEnd, kWalkProblem };

// Checks the "VOQ" header and opens the stream over the frames.
bool openArchiveWalk(ArchiveWalk& w, const unsigned char* attached, std::uint64_t bytes,
                     std::string* problem);
// The next record's name, size and checksum; what is left of the contents
// of the one before is read first.
WalkStep nextRecord(ArchiveWalk& w, WalkRecord* record, std::string* problem);
// The next `bytes` of the current record's contents.
bool readContents(ArchiveWalk& w, void* dest, std::uint64_t bytes, std::string* problem);
// Reads the rest of the current record's contents; with `crc` given, their
// CRC-32 is carried on from its value.
bool skipContents(ArchiveWalk& w, std::uint32_t* crc, std::string* problem);
void closeArchiveWalk(ArchiveWalk& w);

// How far the decoder got through the compressed bytes (for progress).
std::uint64_t walkInputDone(const ArchiveWalk& w);
std::uint64_t walkInputTotal(const ArchiveWalk& w);

}  // namespace pack
