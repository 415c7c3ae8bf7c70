// The record cursor over attached data (see record_cursor.h).
#include "format/record_cursor.h"

#include "format/record_reader.h"

namespace format {

namespace {
// Walks attached data one record at a time and counts how far it has come. cursorOpen clears the
// state, tests the header and opens the stream; cursorNext then finishes the previous record's
// contents, steps over frames when an existing-file checksum function is set, and reads the next
// name, size and checksum. cursorRead, cursorLend and cursorSkip take contents from the same
// stream, lowering contentLeft and raising decodedBytes by the same amount. Because the stream
// only moves forward, contentLeft must stay exact for the next name to be found.
constexpr std::uint64_t kFieldBytes = kSizeBytes + kChecksumBytes;

constexpr Outcome kOpened = {kOk, kPartWhole, 0};
constexpr Outcome kContentsRead = {kOk, kPartContents, 0};

// A failure of the current record's `part` (its index, as the code's `at`).
Outcome failed(const RecordCursor& c, Code code, Part part) {
  // The current record is already counted, so its index is one less: with records at 3, `at` is 2.
  return Outcome{code, part, static_cast<std::uint32_t>(c.records - 1)};
}
Outcome ended(const RecordCursor& c) { return Outcome{kEnd, kPartName, static_cast<std::uint32_t>(c.records)}; }
}  // namespace

Outcome cursorOpen(RecordCursor& c, const void* attached, std::uint64_t attachedBytes) {
  c.open = false;
  c.records = 0;
  c.contentLeft = 0;
  c.decodedBytes = 0;
  c.existing = ExistingFiles{nullptr, nullptr};
  c.frameTable.active = false;
  c.stepped = StepTotals{0, 0, 0, 0, false};
  c.frameTable.firstNameKnown = false;
  c.known = false;
  const unsigned char* bytes = static_cast<const unsigned char*>(attached);
  // The length is tested before the header bytes are read, so data shorter than the header is
  // refused without reading past it.
  if (bytes == nullptr || attachedBytes < kHeaderBytes || bytes[0] != kHeader[0] || bytes[1] != kHeader[1] ||
      bytes[2] != kHeader[2]) {
    return Outcome{kBadHeader, kPartWhole, 0};
  }
  if (streamOpen(c.stream, bytes + kHeaderBytes, attachedBytes - kHeaderBytes) != kOk) {
    return Outcome{kNoMemory, kPartWhole, 0};
  }
  // Set only once the stream is open, so cursorClose leaves the stream alone after a failed open.
  c.open = true;
  return kOpened;
}

Outcome cursorNext(RecordCursor& c) {
  c.known = false;
  if (c.contentLeft != 0) {
    const Outcome skipped = cursorSkip(c, nullptr);
    if (!skipped.ok()) return skipped;
  }
  if (c.existing.checksum != nullptr) {
    bool endsArchive = false;
    std::uint64_t skipped = 0;
    if (stopAfterLastNeeded(c.stream, c.frameTable, c.stepped, &endsArchive, &skipped)) {
      // Added before the end is reported, because ended() puts the record count in `at`.
      c.records += skipped;
      if (endsArchive) return ended(c);
    }
    // stepped.records is a running total, so only its growth counts: 10 before and 14 after adds 4
    // to records.
    const std::uint64_t before = c.stepped.records;
    stepOverFrames(c.stream, c.existing, c.records, c.frameTable, c.stepped);
    c.records += c.stepped.records - before;
    if (c.stepped.endReached) return ended(c);
  }
  const Code got = readRecordName(c.stream, c.name, kNameUnits);
  if (got == kEnd) {
    // The end record is a lone 0 unit, two bytes, and is not counted as a record.
    c.decodedBytes += 2;
    return ended(c);
  }
  ++c.records;  // a record has begun, also when its name fails
  if (got != kRecord) return failed(c, got, kPartName);
  c.nameUnits = 0;
  while (c.name[c.nameUnits] != 0) ++c.nameUnits;
  // The 0 unit counts too: a name of 3 units adds 8 bytes.
  c.decodedBytes += 2 * (c.nameUnits + 1);
  if (!readRecordSize(c.stream, &c.size) || !readRecordChecksum(c.stream, &c.storedChecksum)) {
    return failed(c, kDecodeFailed, kPartFields);
  }
  c.decodedBytes += kFieldBytes;
  c.contentLeft = c.size;
  if (c.records == 1) {
    // Copied because the next record overwrites c.name; the bound is inclusive so that the NUL
    // goes along.
    for (std::size_t i = 0; i <= c.nameUnits; ++i) c.frameTable.firstName[i] = c.name[i];
    c.frameTable.firstNameUnits = c.nameUnits;
    c.frameTable.firstNameKnown = true;
  }
  c.known = c.existing.checksum != nullptr &&
            frameTableChecksum(c.frameTable, c.existing, c.records - 1, c.name, c.nameUnits, c.size, c.storedChecksum,
                               &c.knownReadable, &c.knownChecksum);
  return Outcome{kRecord, kPartWhole, static_cast<std::uint32_t>(c.records - 1)};
}

bool cursorExistingMatches(const RecordCursor& c) {
  bool readable = c.knownReadable;
  std::uint32_t checksum = c.knownChecksum;
  if (!c.known) {
    readable = c.existing.checksum(c.existing.context, c.records - 1, c.name, c.nameUnits, c.size, &checksum);
  }
  return readable && checksum == c.storedChecksum;
}

Outcome cursorRead(RecordCursor& c, void* dest, std::uint64_t bytes) {
  // Tested before the stream is touched, so a request for too much consumes nothing.
  if (bytes > c.contentLeft) return failed(c, kPastContents, kPartContents);
  if (!streamRead(c.stream, dest, bytes)) return failed(c, kDecodeFailed, kPartContents);
  c.contentLeft -= bytes;
  c.decodedBytes += bytes;
  return kContentsRead;
}

Outcome cursorLend(RecordCursor& c, std::uint64_t most, const unsigned char** bytes, std::size_t* count) {
  // A request for 0 bytes is refused here, since a count of 0 below means that decoding failed.
  if (most > c.contentLeft || most == 0) return failed(c, kPastContents, kPartContents);
  *count = streamLend(c.stream, most, bytes);
  if (*count == 0) return failed(c, kDecodeFailed, kPartContents);
  // The loan may be shorter than asked: with 100 left and 60 lent, 40 remain for the next call.
  c.contentLeft -= *count;
  c.decodedBytes += *count;
  return kContentsRead;
}

Outcome cursorSkip(RecordCursor& c, std::uint32_t* crc) {
  const std::uint64_t bytes = c.contentLeft;
  if (!streamSkip(c.stream, bytes, crc)) return failed(c, kDecodeFailed, kPartContents);
  // Cleared only after success; a failed skip leaves contentLeft as it was.
  c.contentLeft = 0;
  c.decodedBytes += bytes;
  return kContentsRead;
}

void cursorClose(RecordCursor& c) {
  if (c.open) streamClose(c.stream);
  releaseFrameTable(c.frameTable);
  // A second close then skips streamClose.
  c.open = false;
}

Code cursorDecodeStop(const RecordCursor& c) {
  const ArchiveStream& s = c.stream;
  // The error test comes first: an error result is not 0 and would otherwise be reported as
  // kEndedInsideFrame.
  if (ZSTD_isError(s.lastResult)) return kZstdError;
  if (s.in.size == 0) return kNoInput;
  if (s.lastResult == 0) return kEndedAfterFrame;
  return kEndedInsideFrame;
}

}  // namespace format
