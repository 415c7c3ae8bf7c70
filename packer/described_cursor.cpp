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
  const format::Code stop = format::cursorDecodeStop(c);
  std::string sentence = format::outcomeName(stop);
  if (stop == format::kZstdError) sentence += std::string(" (zstd: ") + ZSTD_getErrorName(c.stream.lastResult) + ")";
  return sentence;
}

// The sentence for any outcome other than kOk, kRecord and kEnd.
std::string describeFailure(const format::RecordCursor& c, format::Outcome failure) {
  switch (failure.code) {
    case format::kBadHeader: return "the attached data does not start with the header \"VOQ\"";
    case format::kNoMemory: return "out of memory for the decoder";
    case format::kNameOverflow:
      return recordLabel(c) + ": the name has no end within " + std::to_string(format::kMaxNameUnits) + " units";
    case format::kPastContents: return recordLabel(c) + ": read past the end of its contents";
    case format::kDecodeFailed:
      if (failure.part == format::kPartName) return recordLabel(c) + " (or the end record): " + decodeFailure(c);
      if (failure.part == format::kPartFields) return namedLabel(c) + ": " + decodeFailure(c);
      return namedLabel(c) + ", in its contents: " + decodeFailure(c);
    default: break;
  }
  return "unexpected cursor outcome";
}
}  // namespace

bool openRecords(format::RecordCursor& c, const unsigned char* attached, std::uint64_t bytes, std::string* problem) {
  const format::Outcome opened = format::cursorOpen(c, attached, bytes);
  if (!opened.ok()) *problem = describeFailure(c, opened);
  return opened.ok();
}

RecordStep nextRecord(format::RecordCursor& c, RecordFields* record, std::string* problem) {
  const format::Outcome next = format::cursorNext(c);
  if (next.code == format::kEnd) return kRecordsEnd;
  if (next.code != format::kRecord) {
    *problem = describeFailure(c, next);
    return kRecordProblem;
  }
  record->name.assign(c.name, c.nameUnits);
  record->size = c.size;
  record->checksum = c.storedChecksum;
  return kRecordRead;
}

bool readContents(format::RecordCursor& c, void* dest, std::uint64_t bytes, std::string* problem) {
  const format::Outcome read = format::cursorRead(c, dest, bytes);
  if (!read.ok()) *problem = describeFailure(c, read);
  return read.ok();
}

bool skipContents(format::RecordCursor& c, std::uint32_t* crc, std::string* problem) {
  const format::Outcome skipped = format::cursorSkip(c, crc);
  if (!skipped.ok()) *problem = describeFailure(c, skipped);
  return skipped.ok();
}

void closeRecords(format::RecordCursor& c) { format::cursorClose(c); }

// Both numbers count compressed input, not unpacked contents, so their ratio is how far the
// decoder has read. A cursor that is not open gives 0 for both, without looking at its stream.
std::uint64_t spanBytesDone(const format::RecordCursor& c) { return c.open ? c.stream.in.pos : 0; }
std::uint64_t spanBytesTotal(const format::RecordCursor& c) { return c.open ? c.stream.in.size : 0; }

}  // namespace pack
