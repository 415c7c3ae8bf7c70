// Sentences for the record cursor's outcomes (see described_cursor.h).
#include "packer/described_cursor.h"

#include "packer/text_forms.h"

namespace pack {

namespace {
// The number is the cursor's count of records begun, so the first record is "record 1" once the
// cursor has counted it.
std::string recordLabel(const format::RecordCursor& c) { return "record " + std::to_string(c.records); }

// For failures that come after the name was read in full. The name is taken by its unit count, not
// up to a terminator, and goes through printable() before it enters a message.
std::string namedLabel(const format::RecordCursor& c) {
  return recordLabel(c) + " (" + printable(std::u16string(c.name, c.nameUnits)) + ")";
}

// Why the last stream read failed.
std::string decodeFailure(const format::RecordCursor& c) {
  // The stop reason is asked of the cursor after the failed read, so this has to run before the
  // cursor is used again.
  switch (format::cursorDecodeStop(c)) {
    case format::kStopZstdError:
      return std::string("the compressed data cannot be decoded (zstd: ") +
             ZSTD_getErrorName(c.stream.lastResult) + ")";
    case format::kStopNoInput: return "there is no compressed data after the header";
    case format::kStopAfterFrame: return "the compressed data ends before the archive's end record";
    // Leaves the switch for the sentence at the end, which also serves a stop value that has no
    // case here.
    case format::kStopInsideFrame: break;
  }
  return "the compressed data is cut short inside a frame";
}

// The sentence for any outcome other than kCursorOk, kCursorRecord and kCursorEnd.
std::string describeFailure(const format::RecordCursor& c, format::CursorResult failure) {
  switch (failure) {
    case format::kCursorBadHeader: return "the attached data does not start with the header \"VOQ\"";
    case format::kCursorNoMemory: return "out of memory for the decoder";
    // The read that failed was for the next name, and at that point the bytes could equally have
    // belonged to the end record, so the sentence allows for both and gives no name.
    case format::kCursorNameDecodeFailed:
      return recordLabel(c) + " (or the end record): " + decodeFailure(c);
    // The name is unfinished here, so the record is identified by number alone.
    case format::kCursorNameOverflow:
      return recordLabel(c) + ": the name has no end within " + std::to_string(format::kMaxNameUnits) +
             " units";
    case format::kCursorFieldsDecodeFailed: return namedLabel(c) + ": " + decodeFailure(c);
    case format::kCursorContentsDecodeFailed:
      return namedLabel(c) + ", in its contents: " + decodeFailure(c);
    case format::kCursorPastContents: return recordLabel(c) + ": read past the end of its contents";
    // These three are no failures. They are listed so that the switch names each outcome, and they
    // share the fallback sentence below.
    case format::kCursorOk:
    case format::kCursorRecord:
    case format::kCursorEnd: break;
  }
  return "unexpected cursor outcome";
}
}  // namespace

bool openRecords(format::RecordCursor& c, const unsigned char* attached, std::uint64_t bytes,
                 std::string* problem) {
  const format::CursorResult opened = format::cursorOpen(c, attached, bytes);
  // `problem` is written on failure alone; after a success it keeps whatever the caller had in it.
  if (opened != format::kCursorOk) *problem = describeFailure(c, opened);
  return opened == format::kCursorOk;
}

RecordStep nextRecord(format::RecordCursor& c, RecordFields* record, std::string* problem) {
  const format::CursorResult next = format::cursorNext(c);
  // The end record is a normal outcome, so it is told apart before anything is described as a
  // failure. `record` and `problem` stay untouched.
  if (next == format::kCursorEnd) return kRecordsEnd;
  if (next != format::kCursorRecord) {
    *problem = describeFailure(c, next);
    return kRecordProblem;
  }
  // The fields are filled in after both other outcomes are ruled out, so `record` is valid only
  // with kRecordRead. Assigning makes the name the record's own copy, independent of the cursor's
  // buffer.
  record->name.assign(c.name, c.nameUnits);
  record->size = c.size;
  record->checksum = c.storedChecksum;
  return kRecordRead;
}

bool readContents(format::RecordCursor& c, void* dest, std::uint64_t bytes, std::string* problem) {
  const format::CursorResult read = format::cursorRead(c, dest, bytes);
  if (read != format::kCursorOk) *problem = describeFailure(c, read);
  return read == format::kCursorOk;
}

bool skipContents(format::RecordCursor& c, std::uint32_t* crc, std::string* problem) {
  const format::CursorResult skipped = format::cursorSkip(c, crc);
  if (skipped != format::kCursorOk) *problem = describeFailure(c, skipped);
  return skipped == format::kCursorOk;
}

void closeRecords(format::RecordCursor& c) { format::cursorClose(c); }

// Both numbers count compressed input, not unpacked contents, so their ratio is how far the
// decoder has read. A cursor that is not open gives 0 for both, without looking at its stream.
std::uint64_t spanBytesDone(const format::RecordCursor& c) { return c.open ? c.stream.in.pos : 0; }
std::uint64_t spanBytesTotal(const format::RecordCursor& c) { return c.open ? c.stream.in.size : 0; }

}  // namespace pack
