// libFuzzer target: arbitrary bytes taken as a whole attached data (header,
// compressed span, anything after it) and walked to the end record, through
// the record reads the launcher's extraction loop makes.
//
// The sanitizers catch reads and writes outside the input and the buffers;
// this file checks what they can't: every input ends in one of the outcomes
// the launcher knows (a complete walk, the header failure, or the decode
// failure, which a name overflow also becomes), the scan hands out only what
// it was given, and the totals add up.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "format/attached_format.h"
#include "format/attached_scan.h"

namespace {

// A few compressed bytes can stand for gigabytes of archive: the fuzzer
// walks at most this much of each input's archive, and reaching the bound
// counts as a finished input.
constexpr std::uint64_t kDecodedLimit = 4u << 20;
// A record's name and fields are read whole once started (see attached_scan.h).
constexpr std::uint64_t kLargestRecordHeader = 2 * format::kNameUnits + format::kSizeBytes + format::kChecksumBytes;

void fail(const char* what) {
  std::fprintf(stderr, "format walk: %s\n", what);
  std::abort();
}

// What the scan has handed out so far, to be checked against its totals.
struct Seen {
  std::uint64_t records;           // records ended
  std::uint64_t recordsContent;    // content bytes of the records ended
  std::uint64_t contentBytes;      // every piece handed out
  std::uint64_t headerBytes;       // names and fields of the records started
  std::uint64_t recordBytesLeft;   // of the record being read
  bool inRecord;
};

bool onRecordStart(void* context, const format::ScanRecord& record) {
  Seen& seen = *static_cast<Seen*>(context);
  if (seen.inRecord) fail("a record started inside another");
  if (record.nameUnits == 0 || record.nameUnits > format::kMaxNameUnits) fail("name length out of range");
  for (std::size_t i = 0; i < record.nameUnits; ++i) {
    if (record.name[i] == 0) fail("a 0 unit inside a name");
  }
  if (record.name[record.nameUnits] != 0) fail("name not terminated");
  seen.inRecord = true;
  seen.recordBytesLeft = record.size;
  seen.headerBytes += 2 * (record.nameUnits + 1) + format::kSizeBytes + format::kChecksumBytes;
  return true;
}

bool onContents(void* context, const unsigned char* bytes, std::size_t count) {
  Seen& seen = *static_cast<Seen*>(context);
  if (!seen.inRecord) fail("contents outside a record");
  if (count == 0 || count > format::kChunkBytes) fail("piece size out of range");
  if (count > seen.recordBytesLeft) fail("more contents than the record's size");
  // Touch the first and last byte: the sanitizer checks that the piece lies
  // in memory the scan owns.
  volatile unsigned char sink = bytes[0] ^ bytes[count - 1];
  (void)sink;
  seen.recordBytesLeft -= count;
  seen.contentBytes += count;
  return true;
}

bool onRecordEnd(void* context, const format::ScanRecord& record, std::uint32_t computedChecksum) {
  Seen& seen = *static_cast<Seen*>(context);
  if (!seen.inRecord || seen.recordBytesLeft != 0) fail("record ended before its contents");
  if (computedChecksum == 0) fail("a computed checksum of 0");
  seen.inRecord = false;
  seen.records += 1;
  seen.recordsContent += record.size;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Seen seen = {0, 0, 0, 0, 0, false};
  const format::ScanCalls calls = {&seen, onRecordStart, onContents, onRecordEnd};
  format::ScanTotals totals;
  const format::ScanResult result = format::scanAttachedData(data, size, kDecodedLimit, &calls, &totals);

  switch (result) {
    case format::kScanComplete:
      if (seen.inRecord) fail("complete inside a record");
      if (totals.decodedBytes != seen.headerBytes + seen.contentBytes + 2) {
        fail("decoded bytes don't add up");
      }
      break;
    case format::kScanBadHeader:
      if (size >= format::kHeaderBytes && data[0] == format::kHeader[0] && data[1] == format::kHeader[1] &&
          data[2] == format::kHeader[2]) {
        fail("a good header refused");
      }
      return 0;
    case format::kScanDecodeFailed:
    case format::kScanNameOverflow:
      break;
    case format::kScanLimitReached:
      if (totals.decodedBytes > kDecodedLimit + kLargestRecordHeader) fail("walked past the bound");
      break;
    case format::kScanNoMemory:
    case format::kScanStopped:
      fail(format::describeScanResult(result));
  }
  if (totals.records != seen.records || totals.contentBytes != seen.recordsContent) {
    fail("record totals don't match what was handed out");
  }
  if (totals.spanBytesConsumed > size - format::kHeaderBytes) fail("consumed past the span");
  return 0;
}
