// The read-only scan over attached data (see attached_scan.h).
#include "format/attached_scan.h"

#include "format/attached_format.h"
#include "format/record_cursor.h"

namespace format {

const char* describeScanResult(ScanResult result) {
  switch (result) {
    case kScanComplete: return "complete";
    case kScanBadHeader: return "no attached data header";
    case kScanNoMemory: return "out of memory";
    case kScanDecodeFailed: return "the attached data can't be decoded";
    case kScanNameOverflow: return "a name has no end within 1024 UTF-16 units";
    case kScanLimitReached: return "more decoded bytes than allowed";
    case kScanStopped: return "stopped";
  }
  return "unknown scan result";
}

namespace {

ScanResult scanResultOf(CursorResult failure) {
  switch (failure) {
    case kCursorBadHeader: return kScanBadHeader;
    case kCursorNoMemory: return kScanNoMemory;
    case kCursorNameOverflow: return kScanNameOverflow;
    default: return kScanDecodeFailed;
  }
}

// The callbacks and the bound over the cursor's records. Split from the
// cursor's lifetime so that every early return leaves the stream to the one
// close in scanAttachedData.
ScanResult scanRecords(RecordCursor& cursor, std::uint64_t limit, const ScanCalls& calls,
                       ScanTotals& totals) {
  unsigned char chunk[kChunkBytes];

  for (;;) {
    // The least a record takes is its name's first unit.
    if (limit != 0 && cursor.decodedBytes + 2 > limit) return kScanLimitReached;
    const CursorResult next = cursorNext(cursor);
    if (next == kCursorEnd) return kScanComplete;
    if (next != kCursorRecord) return scanResultOf(next);

    const bool matches = calls.existing.checksum != nullptr && cursorExistingMatches(cursor);
    const ScanRecord record = {cursor.name, cursor.nameUnits, cursor.size, cursor.storedChecksum, matches};
    if (calls.recordStart != nullptr && !calls.recordStart(calls.context, record)) {
      return kScanStopped;
    }

    std::uint32_t crc = 0;
    while (cursor.contentLeft != 0) {
      const std::size_t piece = cursor.contentLeft <= kChunkBytes
                                    ? static_cast<std::size_t>(cursor.contentLeft)
                                    : kChunkBytes;
      if (limit != 0 && cursor.decodedBytes + piece > limit) return kScanLimitReached;
      const CursorResult read = cursorRead(cursor, chunk, piece);
      if (read != kCursorOk) return scanResultOf(read);
      crc = crc32Update(crc, chunk, piece);
      if (calls.contents != nullptr && !calls.contents(calls.context, chunk, piece)) {
        return kScanStopped;
      }
    }

    const std::uint32_t computed = storedChecksum(crc);
    totals.records += 1;
    totals.contentBytes += record.size;
    if (computed != record.storedChecksum) totals.checksumMismatches += 1;
    if (calls.recordEnd != nullptr && !calls.recordEnd(calls.context, record, computed)) {
      return kScanStopped;
    }
  }
}

}  // namespace

ScanResult scanAttachedData(const void* attached, std::uint64_t attachedBytes,
                            std::uint64_t maxDecodedBytes, const ScanCalls* calls,
                            ScanTotals* totals) {
  *totals = ScanTotals{0, 0, 0, 0, 0, StepTotals{0, 0, 0, 0, false}};
  RecordCursor cursor;
  const CursorResult opened = cursorOpen(cursor, attached, attachedBytes);
  if (opened != kCursorOk) return scanResultOf(opened);

  const ScanCalls none = {nullptr, nullptr, nullptr, nullptr, ExistingFiles{nullptr, nullptr}};
  if (calls != nullptr) cursor.existing = calls->existing;
  const ScanResult result = scanRecords(cursor, maxDecodedBytes, calls != nullptr ? *calls : none,
                                        *totals);
  totals->decodedBytes = cursor.decodedBytes;
  totals->spanBytesConsumed = cursor.stream.in.pos;
  totals->stepped = cursor.stepped;
  cursorClose(cursor);
  return result;
}

}  // namespace format
