// The one record loop over attached data, as a cursor the caller pulls:
// the header check, then record after record (name, size, stored checksum)
// and each record's contents. The launcher's extraction loop
// (archive/reading/archive_reader.h), the read-only scan (attached_scan.h) and the
// packer's list, verify and extract are all built on it. Outcomes are
// values; the cursor keeps what a caller needs to say why decoding stopped.
#pragma once

#include <cstddef>
#include <cstdint>

#include "format/attached_format.h"
#include "format/frame_step.h"
#include "format/outcome.h"
#include "format/stream_reader.h"

namespace format {

// The cursor's outcomes (outcome.h): kOk (opened, or the contents asked
// for were read), kRecord (a record's name, size and stored checksum were
// read), kEnd (the end record was read); or a failure: kBadHeader, kNoMemory,
// kNameOverflow, kPastContents, or kDecodeFailed with the part of the record
// the stream could not deliver (kPartName: its name, or the end record;
// kPartFields; kPartContents). A failure's `at` is the record's index.

struct RecordCursor {
  ArchiveStream stream;
  bool open = false;
  std::uint64_t records = 0;       // records begun or stepped over so far (the end
                                   // record not counted): the next record's index
  std::uint64_t contentLeft = 0;   // contents of the current record not yet read
  std::uint64_t decodedBytes = 0;  // archive bytes decoded, end record included
  // With a checksum function set (after cursorOpen, which clears it), the
  // cursor steps over every data frame whose record table and existing files
  // all hold (frame_step.h) instead of decoding it; without, it reads the
  // frames as one stream and passes over tables like any skippable frame.
  ExistingFiles existing = {nullptr, nullptr};
  FrameTable frameTable;
  StepTotals stepped = {0, 0, 0, 0, false};
  // For the current record: whether its table's check already checksummed
  // its file, and what it found.
  bool known = false;
  bool knownReadable = false;
  std::uint32_t knownChecksum = 0;
  // The current record: `name` is NUL-terminated, `nameUnits` long without
  // the NUL (the launcher builds its target paths from it).
  char16_t name[kNameUnits];
  std::size_t nameUnits = 0;
  std::uint64_t size = 0;
  std::uint32_t storedChecksum = 0;
};

// Checks the "VOQ" header of `attached` (the whole resource) and opens the
// stream over the frames. kOk, kBadHeader or kNoMemory; only after kOk does
// the cursor need closing.
Outcome cursorOpen(RecordCursor& c, const void* attached, std::uint64_t attachedBytes);

// Reads the next record's name, size and stored checksum into the cursor,
// after first reading whatever is left of the current record's contents.
// With `existing` set, frames whose files are all in place are stepped over
// first; kEnd when the last of them held the end record.
Outcome cursorNext(RecordCursor& c);

// Whether the current record's existing file (`existing` must be set) has
// the record's stored checksum: from the checksums a record table's check
// already computed for it, else from `existing`. A file that is missing or
// can't be read matches nothing.
bool cursorExistingMatches(const RecordCursor& c);

// The next `bytes` of the current record's contents into `dest`.
Outcome cursorRead(RecordCursor& c, void* dest, std::uint64_t bytes);

// The next of the current record's contents where the decoder put them:
// `*count` bytes (at least one, at most `most`, which is at most what the
// record has left and not 0) at `*bytes`, lent as streamLend lends them.
Outcome cursorLend(RecordCursor& c, std::uint64_t most, const unsigned char** bytes, std::size_t* count);

// Reads the rest of the current record's contents where the decoder puts
// them, without copying; with `crc` given, their CRC-32 is carried on from
// its value.
Outcome cursorSkip(RecordCursor& c, std::uint32_t* crc);

// The current record, as the cursor read it: its name (NUL-terminated,
// `*units` long without the NUL), its contents' size, its stored checksum,
// and its index in the archive (from 0).
inline const char16_t* cursorName(const RecordCursor& c, std::size_t* units) {
  *units = c.nameUnits;
  return c.name;
}
inline std::uint64_t cursorSize(const RecordCursor& c) { return c.size; }
inline std::uint32_t cursorStoredChecksum(const RecordCursor& c) { return c.storedChecksum; }
inline std::uint64_t cursorIndex(const RecordCursor& c) { return c.records - 1; }

// Whether the current record is the first of a frame decoded despite its
// record table; `*archiveBytes` is then the frame's decoded size as the
// table tells it (for a record in pieces, the whole record's), and
// `*records` (when given) how many records it lists.
inline bool cursorBeganTabledFrame(const RecordCursor& c, std::uint64_t* archiveBytes,
                                   std::uint32_t* records = nullptr) {
  if (!c.frameTable.active || c.frameTable.next != 1 || c.frameTable.firstRecord + 1 != c.records) return false;
  *archiveBytes = c.frameTable.table.piece ? 2 * (c.nameUnits + 1) + kSizeBytes + kChecksumBytes + c.size
                                           : c.frameTable.table.archiveBytes;
  if (records != nullptr) *records = c.frameTable.table.count;
  return true;
}

// The stream position of the next contents byte the cursor hands out.
inline std::uint64_t cursorStreamPosition(const RecordCursor& c) { return c.stream.handed; }

// The archive's first record's name (the program the launcher starts),
// once known: read from its record, or from the record table of a frame
// stepped over. Null before.
inline const char16_t* cursorFirstName(const RecordCursor& c, std::size_t* units) {
  *units = c.frameTable.firstNameUnits;
  return c.frameTable.firstNameKnown ? c.frameTable.firstName : nullptr;
}

void cursorClose(RecordCursor& c);

// Where the stream stands in the compressed span: the first byte zstd has
// not taken yet. Every byte before it has been decoded and is never read
// again, so a reader may hand those pages back to the system. Only after
// kOk from cursorOpen.
inline const unsigned char* cursorConsumedInput(const RecordCursor& c) {
  return static_cast<const unsigned char*>(c.stream.in.src) + c.stream.in.pos;
}

// Why the stream could not deliver, after kDecodeFailed: kZstdError,
// kNoInput, kEndedAfterFrame or kEndedInsideFrame.
Code cursorDecodeStop(const RecordCursor& c);

}  // namespace format
