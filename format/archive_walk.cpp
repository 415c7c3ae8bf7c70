// The read-only walk over attached data (see archive_walk.h).
#include "format/archive_walk.h"

#include "format/attached_format.h"
#include "format/record_reader.h"
#include "format/stream_reader.h"

namespace fmt {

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

// The record loop proper, over an open stream. Split from the header check
// and the stream's lifetime so that every early return leaves the stream to
// the one close in walkAttachedData.
WalkResult walkRecords(ArchiveStream& stream, std::uint64_t limit, const WalkCalls& calls,
                       WalkTotals& totals) {
  // Sized as the launcher's: a name that fits here fits there.
  char16_t name[kNameUnits];
  unsigned char chunk[kChunkBytes];
  constexpr std::uint64_t kFieldBytes = kSizeBytes + kChecksumBytes;

  for (;;) {
    // The least a record takes is its name's first unit.
    if (limit != 0 && totals.decodedBytes + 2 > limit) return kWalkLimitReached;
    const NameRead got = readRecordName(stream, name, kNameUnits);
    if (got == kEndRecord) {
      totals.decodedBytes += 2;
      return kWalkComplete;
    }
    if (got == kNameOverflow) return kWalkNameOverflow;
    if (got != kNameRead) return kWalkDecodeFailed;

    WalkRecord record = {name, 0, 0, 0};
    while (name[record.nameUnits] != 0) ++record.nameUnits;
    totals.decodedBytes += 2 * (record.nameUnits + 1);

    if (!readRecordSize(stream, &record.size) ||
        !readRecordChecksum(stream, &record.storedChecksum)) {
      return kWalkDecodeFailed;
    }
    totals.decodedBytes += kFieldBytes;
    if (calls.recordStart != nullptr && !calls.recordStart(calls.context, record)) {
      return kWalkStopped;
    }

    std::uint32_t crc = 0;
    std::uint64_t remaining = record.size;
    while (remaining != 0) {
      const std::size_t piece =
          remaining <= kChunkBytes ? static_cast<std::size_t>(remaining) : kChunkBytes;
      if (limit != 0 && totals.decodedBytes + piece > limit) return kWalkLimitReached;
      if (!streamRead(stream, chunk, piece)) return kWalkDecodeFailed;
      totals.decodedBytes += piece;
      crc = crc32Update(crc, chunk, piece);
      if (calls.contents != nullptr && !calls.contents(calls.context, chunk, piece)) {
        return kWalkStopped;
      }
      remaining -= piece;
    }

    const std::uint32_t computed = storedChecksum(crc);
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
  const unsigned char* bytes = static_cast<const unsigned char*>(attached);
  if (bytes == nullptr || attachedBytes < kHeaderBytes || bytes[0] != kHeader[0] ||
      bytes[1] != kHeader[1] || bytes[2] != kHeader[2]) {
    return kWalkBadHeader;
  }

  ArchiveStream stream;
  if (streamOpen(stream, bytes + kHeaderBytes, attachedBytes - kHeaderBytes) != kStreamOpened) {
    return kWalkNoMemory;
  }
  const WalkCalls none = {nullptr, nullptr, nullptr, nullptr};
  const WalkResult result = walkRecords(stream, maxDecodedBytes, calls != nullptr ? *calls : none,
                                        *totals);
  totals->spanBytesConsumed = stream.in.pos;
  streamClose(stream);
  return result;
}

}  // namespace fmt
