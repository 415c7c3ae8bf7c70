// libFuzzer target: arbitrary bytes taken as a whole attached data (header,
// compressed span, anything after it) and scanned to the end record, through
// the record reads the launcher's extraction loop makes; then scanned again
// as a warm start reads it, stepping over frames whose record tables and
// existing files hold. The existing files are a fake disk made from the
// first scan's records and the input's last byte: some missing, some
// changed, the rest in place (or all in place).
//
// The sanitizers catch reads and writes outside the input and the buffers;
// this file checks what they can't: every input ends in one of the outcomes
// the launcher knows (a complete scan, the header failure, or the decode
// failure, which a name overflow also becomes), the scan hands out only what
// it was given, the totals add up, and what the launcher's loop would decide
// for a record, from a checksum a table's check computed or from the disk,
// is what the disk says.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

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

// The fake disk: for each name, the checksum of the file in place.
struct FakeDisk {
  std::map<std::u16string, std::uint32_t> files;
  std::map<std::u16string, std::uint64_t> sizes;
  std::uint32_t salt;  // chooses which files are missing or changed
  bool exact;          // none is: the tree is the archive's
};

bool fakeChecksum(void* context, std::uint64_t, const char16_t* name, std::size_t nameUnits, std::uint64_t size,
                  std::uint32_t* checksum) {
  const FakeDisk& disk = *static_cast<const FakeDisk*>(context);
  if (nameUnits == 0 || nameUnits > format::kMaxNameUnits || name[nameUnits] != 0) {
    fail("a name handed to the disk is out of range or not terminated");
  }
  const std::u16string key(name, nameUnits);
  const auto found = disk.files.find(key);
  if (found == disk.files.end() || disk.sizes.at(key) != size) return false;
  std::uint32_t h = disk.salt;
  for (char16_t unit : key) h = (h ^ unit) * 16777619u;
  const unsigned pick = disk.exact ? 2 : (h >> 7) % 4;
  if (pick == 0) return false;  // missing, or unreadable
  *checksum = pick == 1 ? found->second ^ 1 : found->second;
  return true;
}

// What the scan has handed out so far, to be checked against its totals.
struct Seen {
  FakeDisk* disk;                 // the stepping scan's disk, or null
  FakeDisk* collect;              // the first scan's records go here, or null
  std::uint64_t records;          // records ended
  std::uint64_t recordsContent;   // content bytes of the records ended
  std::uint64_t contentBytes;     // every piece handed out
  std::uint64_t headerBytes;      // names and fields of the records started
  std::uint64_t recordBytesLeft;  // of the record being read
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
  bool matches = false;
  if (seen.disk != nullptr) {
    std::uint32_t checksum = 0;
    matches = fakeChecksum(seen.disk, 0, record.name, record.nameUnits, record.size, &checksum) &&
              checksum == record.storedChecksum;
  }
  if (matches != record.existingMatches) fail("the match decided differs from the disk's");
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
  if (seen.collect != nullptr) {
    seen.collect->files[std::u16string(record.name, record.nameUnits)] = computedChecksum;
    seen.collect->sizes[std::u16string(record.name, record.nameUnits)] = record.size;
  }
  seen.inRecord = false;
  seen.records += 1;
  seen.recordsContent += record.size;
  return true;
}

// One scan and the checks of its outcome: plain (collecting the disk's
// files), or stepping over `disk`.
void scanAndCheck(const std::uint8_t* data, std::size_t size, FakeDisk* disk, FakeDisk* collect) {
  Seen seen = {disk, collect, 0, 0, 0, 0, 0, false};
  format::ScanCalls calls = {&seen, onRecordStart, onContents, onRecordEnd, format::ExistingFiles{nullptr, nullptr}};
  if (disk != nullptr) calls.existing = format::ExistingFiles{disk, fakeChecksum};
  format::ScanTotals totals;
  const format::Outcome result = format::scanAttachedData(data, size, kDecodedLimit, &calls, &totals);

  switch (result.code) {
    case format::kOk:
      if (seen.inRecord) fail("complete inside a record");
      // The end record was decoded unless a step passed over its frame.
      if (totals.decodedBytes != seen.headerBytes + seen.contentBytes + (totals.stepped.endReached ? 0 : 2)) {
        fail("decoded bytes don't add up");
      }
      break;
    case format::kBadHeader:
      if (size >= format::kHeaderBytes && data[0] == format::kHeader[0] && data[1] == format::kHeader[1] &&
          data[2] == format::kHeader[2]) {
        fail("a good header refused");
      }
      return;
    case format::kDecodeFailed:
    case format::kNameOverflow:
      if (totals.stepped.endReached) fail("a failure after the end was stepped over");
      break;
    case format::kLimitReached:
      if (totals.decodedBytes > kDecodedLimit + kLargestRecordHeader) fail("walked past the bound");
      break;
    default:  // out of memory, stopped, or no outcome of a scan
      fail(format::outcomeName(result.code));
  }
  if (totals.records != seen.records || totals.contentBytes != seen.recordsContent) {
    fail("record totals don't match what was handed out");
  }
  if (disk == nullptr && (totals.stepped.frames != 0 || totals.stepped.endReached)) fail("a step without a disk");
  if (totals.stepped.spanBytes > totals.spanBytesConsumed) fail("stepped over more than was passed");
  if (totals.spanBytesConsumed > size - format::kHeaderBytes) fail("consumed past the span");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FakeDisk disk;
  disk.salt = size != 0 ? data[size - 1] : 0;
  disk.exact = (disk.salt & 0x80) != 0;
  scanAndCheck(data, size, nullptr, &disk);
  scanAndCheck(data, size, &disk, nullptr);
  return 0;
}
