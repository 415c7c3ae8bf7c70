// The read-only walk over attached data (see archive_walk.h).
#include "format/archive_walk.h"

#include "format/attached_format.h"
#include "format/record_cursor.h"

namespace format {

// Decodes attached data from start to end without writing anything, passing each record and its
// contents to optional callbacks. The walk opens a cursor, then alternates between reading a
// record's header and its contents in pieces until the end record, a failure, the decoded-byte
// limit or a callback's refusal. Cursor failures are translated into walk results, which have
// fixed texts for messages. A checksum mismatch is only counted in the totals and doesn't end the
// walk.
const char* describeWalkResult(WalkResult result) {
  switch (result) {
    case kWalkComplete: return "complete";
    case kWalkBadHeader: return "no attached data header";
    case kWalkNoMemory: return "out of memory";
    case kWalkDecodeFailed: return "the attached data can't be decoded";
    case kWalkNameOverflow: return "a name has no end within 1024 UTF-16 units";
    case kWalkLimitReached: return "more decoded bytes than allowed";
    case kWalkStopped: return "stopped";
  }
  return "unknown walk result";
}

namespace {

// Only for failures: a success code passed here would come out as a decode failure, so callers
// test for those first.
WalkResult walkResultOf(CursorResult failure) {
  switch (failure) {
    case kCursorBadHeader: return kWalkBadHeader;
    case kCursorNoMemory: return kWalkNoMemory;
    case kCursorNameOverflow: return kWalkNameOverflow;
    default: return kWalkDecodeFailed;
  }
}

// The callbacks and the bound over the cursor's records. Split from the
// cursor's lifetime so that every early return leaves the stream to the one
// close in walkAttachedData.
WalkResult walkRecords(RecordCursor& cursor, std::uint64_t limit, const WalkCalls& calls,
                       WalkTotals& totals) {
  unsigned char chunk[kChunkBytes];

  for (;;) {
    // The least a record takes is its name's first unit.
    if (limit != 0 && cursor.decodedBytes + 2 > limit) return kWalkLimitReached;
    const CursorResult next = cursorNext(cursor);
    if (next == kCursorEnd) return kWalkComplete;
    if (next != kCursorRecord) return walkResultOf(next);

    const WalkRecord record = {cursor.name, cursor.nameUnits, cursor.size, cursor.storedChecksum};
    if (calls.recordStart != nullptr && !calls.recordStart(calls.context, record)) {
      return kWalkStopped;
    }

    // Covers this record's contents only. An empty record skips the loop, and its CRC of 0 becomes
    // 1 in storedChecksum.
    std::uint32_t crc = 0;
    while (cursor.contentLeft != 0) {
      const std::size_t piece = cursor.contentLeft <= kChunkBytes
                                    ? static_cast<std::size_t>(cursor.contentLeft)
                                    : kChunkBytes;
      // Tested before the piece is decoded. With a limit of 40000 and a 40000-byte record whose
      // contents start at 100, the first piece ends at 32868, and the remaining 7232 would reach
      // 40100, so the walk ends there.
      if (limit != 0 && cursor.decodedBytes + piece > limit) return kWalkLimitReached;
      const CursorResult read = cursorRead(cursor, chunk, piece);
      if (read != kCursorOk) return walkResultOf(read);
      crc = crc32Update(crc, chunk, piece);
      if (calls.contents != nullptr && !calls.contents(calls.context, chunk, piece)) {
        return kWalkStopped;
      }
    }

    const std::uint32_t computed = storedChecksum(crc);
    // Reached only once the contents were read whole, so a record cut short isn't counted, while
    // one whose recordEnd returns false is.
    totals.records += 1;
    totals.contentBytes += record.size;
    if (computed != record.storedChecksum) totals.checksumMismatches += 1;
    if (calls.recordEnd != nullptr && !calls.recordEnd(calls.context, record, computed)) {
      return kWalkStopped;
    }
  }
}

}  // namespace

WalkResult walkAttachedData(const void* attached, std::uint64_t attachedBytes,
                            std::uint64_t maxDecodedBytes, const WalkCalls* calls,
                            WalkTotals* totals) {
  *totals = WalkTotals{0, 0, 0, 0, 0};
  RecordCursor cursor;
  const CursorResult opened = cursorOpen(cursor, attached, attachedBytes);
  if (opened != kCursorOk) return walkResultOf(opened);

  const WalkCalls none = {nullptr, nullptr, nullptr, nullptr};
  const WalkResult result = walkRecords(cursor, maxDecodedBytes, calls != nullptr ? *calls : none,
                                        *totals);
  // Read before the close and for every result, so that a stopped or failed walk still reports how
  // far it got.
  totals->decodedBytes = cursor.decodedBytes;
  totals->spanBytesConsumed = cursor.stream.in.pos;
  cursorClose(cursor);
  return result;
}

}  // namespace format
