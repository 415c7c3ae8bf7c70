// Sentences for the record cursor's outcomes (see archive_walk.h).
#include "packer/archive_walk.h"

namespace pack {

namespace {
// Steps through the records of attached data and words each failure of the record cursor for the
// user. Callers open a walk, then alternate nextRecord with readContents or skipContents, and
// close it at the end. The walk's state sits in the cursor, so a sentence is built from it right
// after the failing call, before it moves on. The problem string is written only on failure.
std::string recordLabel(const ArchiveWalk& w) { return "record " + std::to_string(w.records); }

std::string namedLabel(const ArchiveWalk& w) {
  return recordLabel(w) + " (" + format::utf8FromUtf16(std::u16string(w.name, w.nameUnits)) + ")";
}

// Why the last stream read failed.
std::string decodeFailure(const ArchiveWalk& w) {
  switch (format::cursorDecodeStop(w)) {
    case format::kStopZstdError:
      return std::string("the compressed data cannot be decoded (zstd: ") +
             ZSTD_getErrorName(w.stream.lastResult) + ")";
    case format::kStopNoInput: return "there is no compressed data after the header";
    case format::kStopAfterFrame: return "the compressed data ends before the archive's end record";
    case format::kStopInsideFrame: break;
  }
  return "the compressed data is cut short inside a frame";
}

// The sentence for any outcome other than kCursorOk, kCursorRecord and kCursorEnd.
std::string describeFailure(const ArchiveWalk& w, format::CursorResult failure) {
  switch (failure) {
    case format::kCursorBadHeader: return "the attached data does not start with the header \"VOQ\"";
    case format::kCursorNoMemory: return "out of memory for the decoder";
    case format::kCursorNameDecodeFailed:
      // While a name is being decoded it isn't yet known whether a record or the end record is
      // coming, so the sentence allows for both and shows no name.
      return recordLabel(w) + " (or the end record): " + decodeFailure(w);
    case format::kCursorNameOverflow:
      return recordLabel(w) + ": the name has no end within " + std::to_string(format::kMaxNameUnits) +
             " units";
    // Once the name has been decoded whole, the sentence can show it next to the number.
    case format::kCursorFieldsDecodeFailed: return namedLabel(w) + ": " + decodeFailure(w);
    case format::kCursorContentsDecodeFailed:
      return namedLabel(w) + ", in its contents: " + decodeFailure(w);
    case format::kCursorPastContents: return recordLabel(w) + ": read past the end of its contents";
    case format::kCursorOk:
    case format::kCursorRecord:
    case format::kCursorEnd: break;
  }
  return "unexpected walk outcome";
}
}  // namespace

bool openArchiveWalk(ArchiveWalk& w, const unsigned char* attached, std::uint64_t bytes,
                     std::string* problem) {
  const format::CursorResult opened = format::cursorOpen(w, attached, bytes);
  if (opened != format::kCursorOk) *problem = describeFailure(w, opened);
  return opened == format::kCursorOk;
}

WalkStep nextRecord(ArchiveWalk& w, WalkRecord* record, std::string* problem) {
  const format::CursorResult next = format::cursorNext(w);
  // The end is a normal outcome and leaves both record and problem untouched.
  if (next == format::kCursorEnd) return kWalkEnd;
  if (next != format::kCursorRecord) {
    *problem = describeFailure(w, next);
    return kWalkProblem;
  }
  // The name is copied by its unit count and the record owns the copy, so it stays valid after the
  // cursor goes on. The checksum is the stored one; nothing is compared here.
  record->name.assign(w.name, w.nameUnits);
  record->size = w.size;
  record->checksum = w.storedChecksum;
  return kWalkRecord;
}

bool readContents(ArchiveWalk& w, void* dest, std::uint64_t bytes, std::string* problem) {
  const format::CursorResult read = format::cursorRead(w, dest, bytes);
  if (read != format::kCursorOk) *problem = describeFailure(w, read);
  return read == format::kCursorOk;
}

bool skipContents(ArchiveWalk& w, std::uint32_t* crc, std::string* problem) {
  const format::CursorResult skipped = format::cursorSkip(w, crc);
  if (skipped != format::kCursorOk) *problem = describeFailure(w, skipped);
  return skipped == format::kCursorOk;
}

void closeArchiveWalk(ArchiveWalk& w) { format::cursorClose(w); }

// A walk that isn't open reports 0 of 0, so a caller that works out a share must allow for a zero
// total.
std::uint64_t walkInputDone(const ArchiveWalk& w) { return w.open ? w.stream.in.pos : 0; }
std::uint64_t walkInputTotal(const ArchiveWalk& w) { return w.open ? w.stream.in.size : 0; }

}  // namespace pack
