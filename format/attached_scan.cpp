// The read-only scan over attached data (see attached_scan.h).
#include "format/attached_scan.h"

#include "format/attached_format.h"
#include "format/record_cursor.h"

namespace format {

namespace {

constexpr Outcome kComplete = {kOk, kPartWhole, 0};
constexpr Outcome kPastLimit = {kLimitReached, kPartWhole, 0};
constexpr Outcome kStoppedByCaller = {kStopped, kPartWhole, 0};

// The callbacks and the bound over the cursor's records. Split from the
// cursor's lifetime so that every early return leaves the stream to the one
// close in scanAttachedData.
Outcome scanRecords(RecordCursor& cursor, std::uint64_t limit, const ScanCalls& calls, ScanTotals& totals) {
  unsigned char chunk[kChunkBytes];

  for (;;) {
    // The least a record takes is its name's first unit.
    if (limit != 0 && cursor.decodedBytes + 2 > limit) return kPastLimit;
    const Outcome next = cursorNext(cursor);
    if (next.code == kEnd) return kComplete;
    if (next.code != kRecord) return next;

    const bool matches = calls.existing.checksum != nullptr && cursorExistingMatches(cursor);
    const ScanRecord record = {cursor.name, cursor.nameUnits, cursor.size, cursor.storedChecksum, matches};
    if (calls.recordStart != nullptr && !calls.recordStart(calls.context, record)) {
      return kStoppedByCaller;
    }

    std::uint32_t crc = 0;
    while (cursor.contentLeft != 0) {
      const std::size_t piece =
          cursor.contentLeft <= kChunkBytes ? static_cast<std::size_t>(cursor.contentLeft) : kChunkBytes;
      if (limit != 0 && cursor.decodedBytes + piece > limit) return kPastLimit;
      const Outcome read = cursorRead(cursor, chunk, piece);
      if (!read.ok()) return read;
      crc = crc32Update(crc, chunk, piece);
      if (calls.contents != nullptr && !calls.contents(calls.context, chunk, piece)) {
        return kStoppedByCaller;
      }
    }

    const std::uint32_t computed = storedChecksum(crc);
    totals.records += 1;
    totals.contentBytes += record.size;
    if (computed != record.storedChecksum) totals.checksumMismatches += 1;
    if (calls.recordEnd != nullptr && !calls.recordEnd(calls.context, record, computed)) {
      return kStoppedByCaller;
    }
  }
}

}  // namespace

Outcome scanAttachedData(const void* attached, std::uint64_t attachedBytes, std::uint64_t maxDecodedBytes,
                         const ScanCalls* calls, ScanTotals* totals) {
  *totals = ScanTotals{0, 0, 0, 0, 0, StepTotals{0, 0, 0, 0, false}};
  RecordCursor cursor;
  const Outcome opened = cursorOpen(cursor, attached, attachedBytes);
  if (!opened.ok()) return opened;

  const ScanCalls none = {nullptr, nullptr, nullptr, nullptr, ExistingFiles{nullptr, nullptr}};
  if (calls != nullptr) cursor.existing = calls->existing;
  const Outcome result = scanRecords(cursor, maxDecodedBytes, calls != nullptr ? *calls : none, *totals);
  totals->decodedBytes = cursor.decodedBytes;
  totals->spanBytesConsumed = cursor.stream.in.pos;
  totals->stepped = cursor.stepped;
  cursorClose(cursor);
  return result;
}

}  // namespace format
