// The record cursor over attached data (see record_cursor.h).
#include "format/record_cursor.h"

#include "format/record_reader.h"

namespace format {

namespace {
constexpr std::uint64_t kFieldBytes = kSizeBytes + kChecksumBytes;
}  // namespace

CursorResult cursorOpen(RecordCursor& c, const void* attached, std::uint64_t attachedBytes) {
  c.open = false;
  c.records = 0;
  c.contentLeft = 0;
  c.decodedBytes = 0;
  c.existing = ExistingFiles{nullptr, nullptr};
  c.memo.active = false;
  c.stepped = StepTotals{0, 0, 0, 0, false};
  c.memo.firstNameKnown = false;
  c.known = false;
  const unsigned char* bytes = static_cast<const unsigned char*>(attached);
  if (bytes == nullptr || attachedBytes < kHeaderBytes || bytes[0] != kHeader[0] ||
      bytes[1] != kHeader[1] || bytes[2] != kHeader[2]) {
    return kCursorBadHeader;
  }
  if (streamOpen(c.stream, bytes + kHeaderBytes, attachedBytes - kHeaderBytes) != kStreamOpened) {
    return kCursorNoMemory;
  }
  c.open = true;
  return kCursorOk;
}

CursorResult cursorNext(RecordCursor& c) {
  c.known = false;
  if (c.contentLeft != 0) {
    const CursorResult skipped = cursorSkip(c, nullptr);
    if (skipped != kCursorOk) return skipped;
  }
  if (c.existing.checksum != nullptr) {
    bool endsArchive = false;
    std::uint64_t skipped = 0;
    if (stopAfterLastNeeded(c.stream, c.memo, c.stepped, &endsArchive, &skipped)) {
      c.records += skipped;
      if (endsArchive) return kCursorEnd;
    }
    const std::uint64_t before = c.stepped.records;
    stepOverFrames(c.stream, c.existing, c.records, c.memo, c.stepped);
    c.records += c.stepped.records - before;
    if (c.stepped.endReached) return kCursorEnd;
  }
  const NameRead got = readRecordName(c.stream, c.name, kNameUnits);
  if (got == kEndRecord) {
    c.decodedBytes += 2;
    return kCursorEnd;
  }
  ++c.records;  // a record has begun, also when its name fails
  if (got == kNameDecodeFailed) return kCursorNameDecodeFailed;
  if (got == kNameOverflow) return kCursorNameOverflow;
  c.nameUnits = 0;
  while (c.name[c.nameUnits] != 0) ++c.nameUnits;
  c.decodedBytes += 2 * (c.nameUnits + 1);
  if (!readRecordSize(c.stream, &c.size) || !readRecordChecksum(c.stream, &c.storedChecksum)) {
    return kCursorFieldsDecodeFailed;
  }
  c.decodedBytes += kFieldBytes;
  c.contentLeft = c.size;
  if (c.records == 1) {
    for (std::size_t i = 0; i <= c.nameUnits; ++i) c.memo.firstName[i] = c.name[i];
    c.memo.firstNameUnits = c.nameUnits;
    c.memo.firstNameKnown = true;
  }
  c.known = c.existing.checksum != nullptr &&
            memoChecksum(c.memo, c.existing, c.records - 1, c.name, c.nameUnits, c.size, c.storedChecksum,
                         &c.knownReadable, &c.knownChecksum);
  return kCursorRecord;
}

bool cursorExistingMatches(const RecordCursor& c) {
  bool readable = c.knownReadable;
  std::uint32_t checksum = c.knownChecksum;
  if (!c.known) {
    readable = c.existing.checksum(c.existing.context, c.records - 1, c.name, c.nameUnits, c.size, &checksum);
  }
  return readable && checksum == c.storedChecksum;
}

CursorResult cursorRead(RecordCursor& c, void* dest, std::uint64_t bytes) {
  if (bytes > c.contentLeft) return kCursorPastContents;
  if (!streamRead(c.stream, dest, bytes)) return kCursorContentsDecodeFailed;
  c.contentLeft -= bytes;
  c.decodedBytes += bytes;
  return kCursorOk;
}

CursorResult cursorLend(RecordCursor& c, std::uint64_t most, const unsigned char** bytes, std::size_t* count) {
  if (most > c.contentLeft || most == 0) return kCursorPastContents;
  *count = streamLend(c.stream, most, bytes);
  if (*count == 0) return kCursorContentsDecodeFailed;
  c.contentLeft -= *count;
  c.decodedBytes += *count;
  return kCursorOk;
}

CursorResult cursorSkip(RecordCursor& c, std::uint32_t* crc) {
  const std::uint64_t bytes = c.contentLeft;
  if (!streamSkip(c.stream, bytes, crc)) return kCursorContentsDecodeFailed;
  c.contentLeft = 0;
  c.decodedBytes += bytes;
  return kCursorOk;
}

void cursorClose(RecordCursor& c) {
  if (c.open) streamClose(c.stream);
  memoRelease(c.memo);
  c.open = false;
}

DecodeStop cursorDecodeStop(const RecordCursor& c) {
  const ArchiveStream& s = c.stream;
  if (ZSTD_isError(s.lastResult)) return kStopZstdError;
  if (s.in.size == 0) return kStopNoInput;
  if (s.lastResult == 0) return kStopAfterFrame;
  return kStopInsideFrame;
}

}  // namespace format
