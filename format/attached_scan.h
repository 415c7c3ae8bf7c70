// Scanning attached data from its header to the end record without writing
// anything, under a bound on the decoded bytes: what the host-side fuzzer
// and its regression replay run on every input.
//
// The scan pushes what the record cursor (record_cursor.h) reads to the
// caller's functions: the cursor reads every record with the same calls and
// in the same order as the launcher's extraction loop, and the scan takes
// the contents in pieces of at most kChunkBytes, so what it accepts or
// refuses is what the launcher accepts or refuses.
// It also checksums each record's contents against its stored checksum,
// which the launcher itself never does (it compares with the file on disk).
#pragma once

#include <cstddef>
#include <cstdint>

#include "format/frame_step.h"
#include "format/outcome.h"

namespace format {

// A scan's outcomes (outcome.h): kOk (the header, every record and the end
// record were read), or the cursor's failure (kBadHeader, kNoMemory,
// kDecodeFailed, kNameOverflow, with its part and record), kLimitReached
// (the caller's bound on decoded bytes came first) or kStopped (a caller's
// function asked to stop).

// One record as read so far. `name` is NUL-terminated, `nameUnits` units
// long (without the NUL), and stays valid until the next record.
struct ScanRecord {
  const char16_t* name;
  std::size_t nameUnits;
  std::uint64_t size;
  std::uint32_t storedChecksum;
  bool existingMatches;  // with `existing` given: whether the existing file
                         // matches, as the launcher's loop asks it; else false
};

// What the caller wants to see of each record; any function may be null.
// A function that returns false ends the scan with kStopped.
struct ScanCalls {
  void* context;
  // After the checksum field, before any contents.
  bool (*recordStart)(void* context, const ScanRecord& record);
  // Each piece of the contents, 1 to kChunkBytes bytes, in order.
  bool (*contents)(void* context, const unsigned char* bytes, std::size_t count);
  // After the last piece; `computedChecksum` follows the stored-checksum
  // rule (a CRC-32 of 0 reads as 1), so it equals a sound stored checksum.
  bool (*recordEnd)(void* context, const ScanRecord& record, std::uint32_t computedChecksum);
  // With a checksum function, the scan steps over frames whose record table
  // and existing files all hold, as the launcher does (frame_step.h), and
  // asks for every record it reads whether its existing file matches.
  ExistingFiles existing;
};

// What a scan got through, also when it ended early.
struct ScanTotals {
  std::uint64_t records;             // records whose contents were read completely
  std::uint64_t contentBytes;        // of those records
  std::uint64_t checksumMismatches;  // of those, stored checksum != computed
  std::uint64_t decodedBytes;        // archive bytes decoded, end record included
  std::uint64_t spanBytesConsumed;   // compressed bytes zstd took or steps passed over
  StepTotals stepped;                // what steps passed over (all 0 without `existing`)
};

// Scans `attached` (header, compressed span, optional trailer: the whole
// resource). `maxDecodedBytes` bounds the archive bytes read (0: no bound),
// since a few compressed bytes can stand for gigabytes: the scan ends with
// kLimitReached instead of starting a record or a piece of contents that
// would pass it. A record's name and fields are read whole once started, so
// the count may pass the bound by at most one name and its 12 field bytes.
// `calls` may be null; `totals` is always set.
Outcome scanAttachedData(const void* attached, std::uint64_t attachedBytes, std::uint64_t maxDecodedBytes,
                         const ScanCalls* calls, ScanTotals* totals);

}  // namespace format
