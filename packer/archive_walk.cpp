// Sentences for the record cursor's outcomes (see archive_walk.h).
#include "packer/archive_walk.h"

namespace pack {

namespace {
std::string recordLabel(const ArchiveWalk& w) { return "record " + std::to_string(w.records); }

std::string namedLabel(const ArchiveWalk& w) {
  return recordLabel(w) + " (" + fmt::utf8FromUtf16(std::u16string(w.name, w.nameUnits)) + ")";
}

// Why the last stream read failed.
std::string decodeFailure(const ArchiveWalk& w) {
  switch (fmt::cursorDecodeStop(w)) {
    case fmt::kStopZstdError:
      return std::string("the compressed data cannot be decoded (zstd: ") +
             ZSTD_getErrorName(w.stream.lastResult) + ")";
    case fmt::kStopNoInput: return "there is no compressed data after the header";
    case fmt::kStopAfterFrame: return "the compressed data ends before the archive's end record";
    case fmt::kStopInsideFrame: break;
  }
  return "the compressed data is cut short inside a frame";
}

// The sentence for any outcome other than kCursorOk, kCursorRecord and kCursorEnd.
std::string describeFailure(const ArchiveWalk& w, fmt::CursorResult failure) {
  switch (failure) {
    case fmt::kCursorBadHeader: return "the attached data does not start with the header \"VOQ\"";
    case fmt::kCursorNoMemory: return "out of memory for the decoder";
    case fmt::kCursorNameDecodeFailed:
      return recordLabel(w) + " (or the end record): " + decodeFailure(w);
    case fmt::kCursorNameOverflow:
      return recordLabel(w) + ": the name has no end within " + std::to_string(fmt::kMaxNameUnits) +
             " units";
    case fmt::kCursorFieldsDecodeFailed: return namedLabel(w) + ": " + decodeFailure(w);
    case fmt::kCursorContentsDecodeFailed:
      return namedLabel(w) + ", in its contents: " + decodeFailure(w);
    case fmt::kCursorPastContents: return recordLabel(w) + ": read past the end of its contents";
    case fmt::kCursorOk:
    case fmt::kCursorRecord:
    case fmt::kCursorEnd: break;
  }
  return "unexpected walk outcome";
}
}  // namespace

bool openArchiveWalk(ArchiveWalk& w, const unsigned char* attached, std::uint64_t bytes,
                     std::string* problem) {
  const fmt::CursorResult opened = fmt::cursorOpen(w, attached, bytes);
  if (opened != fmt::kCursorOk) *problem = describeFailure(w, opened);
  return opened == fmt::kCursorOk;
}

WalkStep nextRecord(ArchiveWalk& w, WalkRecord* record, std::string* problem) {
  const fmt::CursorResult next = fmt::cursorNext(w);
  if (next == fmt::kCursorEnd) return kWalkEnd;
  if (next != fmt::kCursorRecord) {
    *problem = describeFailure(w, next);
    return kWalkProblem;
  }
  record->name.assign(w.name, w.nameUnits);
  record->size = w.size;
  record->checksum = w.storedChecksum;
  return kWalkRecord;
}

bool readContents(ArchiveWalk& w, void* dest, std::uint64_t bytes, std::string* problem) {
  const fmt::CursorResult read = fmt::cursorRead(w, dest, bytes);
  if (read != fmt::kCursorOk) *problem = describeFailure(w, read);
  return read == fmt::kCursorOk;
}

bool skipContents(ArchiveWalk& w, std::uint32_t* crc, std::string* problem) {
  const fmt::CursorResult skipped = fmt::cursorSkip(w, crc);
  if (skipped != fmt::kCursorOk) *problem = describeFailure(w, skipped);
  return skipped == fmt::kCursorOk;
}

void closeArchiveWalk(ArchiveWalk& w) { fmt::cursorClose(w); }

std::uint64_t walkInputDone(const ArchiveWalk& w) { return w.open ? w.stream.in.pos : 0; }
std::uint64_t walkInputTotal(const ArchiveWalk& w) { return w.open ? w.stream.in.size : 0; }

}  // namespace pack
