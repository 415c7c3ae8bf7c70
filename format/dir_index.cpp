// The extraction directory's index (see dir_index.h).
#include "format/dir_index.h"

#include "bytes/little_endian.h"

namespace format {

namespace {
// Each writes its field at `at` and returns where the next one goes.
unsigned char* put16(unsigned char* at, std::uint16_t v) {
  le::write16(at, v);
  return at + 2;
}
unsigned char* put32(unsigned char* at, std::uint32_t v) {
  le::write32(at, v);
  return at + 4;
}
unsigned char* put64(unsigned char* at, std::uint64_t v) {
  le::write64(at, v);
  return at + 8;
}
// Stores no terminator, so a reader needs the length written ahead of the units; a count of 0
// returns `at` unmoved.
unsigned char* putUnits(unsigned char* at, const char16_t* units, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) at = put16(at, units[i]);
  return at;
}

// Folds only a to z, whose capitals lie 32 lower: u'o' (0x6F) becomes u'O' (0x4F). Other units
// pass unchanged, so no locale affects the comparison.
char16_t foldAscii(char16_t unit) { return unit >= u'a' && unit <= u'z' ? static_cast<char16_t>(unit - 32) : unit; }

// A name the index may hold: it stays below the extraction directory
// whatever the folder it is listed in. Lighter than the packer's rules
// (name_rules.h): a name that is not the archive's own vouches for
// nothing, so only where it could lead a listing matters.
bool nameStaysBelow(const unsigned char* at, std::size_t units) {
  std::size_t partUnits = 0;
  bool partAllDots = true;
  // Runs one step past the last unit and takes a separator there without reading the bytes, so the
  // last part meets the same test as the others. A name ending in a separator fails on its empty
  // last part.
  for (std::size_t i = 0; i <= units; ++i) {
    const char16_t unit = i == units ? kSeparator : static_cast<char16_t>(le::read16(at + 2 * i));
    if (unit == kSeparator) {
      if (partUnits == 0 || partAllDots)
        return false;  // empty, ".", "..", or "..." that a second resolution takes for ".."
      partUnits = 0;
      partAllDots = true;
      continue;
    }
    // A 0 unit would cut short the NUL-terminated name readIndexEntry hands out; on Windows a
    // colon marks a drive or stream, and a slash separates parts too.
    if (unit < 0x20 || unit == u':' || unit == u'/') return false;
    ++partUnits;
    partAllDots = partAllDots && unit == u'.';
  }
  return true;
}
}  // namespace

bool nameTakenByIndex(const char16_t* name, std::size_t units) {
  // sizeof counts the literal's terminating 0, hence the 1 taken off: 13 units in the array, 12 in
  // the prefix.
  const std::size_t prefixUnits = sizeof kIndexNamePrefix / sizeof kIndexNamePrefix[0] - 1;
  if (units < prefixUnits) return false;
  for (std::size_t i = 0; i < prefixUnits; ++i) {
    if (foldAscii(name[i]) != foldAscii(kIndexNamePrefix[i])) return false;
  }
  return true;
}

// kIndexFixedBytes already holds the record count that follows the version units, so the result is
// the offset of the first entry; the checksum is not in it.
std::size_t indexHeaderBytes(const IndexHeader& header) { return kIndexFixedBytes + 2 * header.versionUnits; }

// The buffer needs indexHeaderBytes(header) bytes, and versionUnits may be at most
// kMaxVersionUnits, the length of the array read here. The field order must match the reads in
// readIndex.
unsigned char* putIndexHeader(unsigned char* at, const IndexHeader& header) {
  for (unsigned char m : kIndexMagic) *at++ = m;
  at = put16(at, kIndexVersion);
  at = put16(at, header.complete ? kIndexComplete : 0);
  for (unsigned char b : header.application) *at++ = b;
  for (unsigned char b : header.archive) *at++ = b;
  at = put16(at, static_cast<std::uint16_t>(header.versionUnits));
  at = putUnits(at, header.version, header.versionUnits);
  return put32(at, header.count);
}

// Fills exactly indexEntryBytes(entry.nameUnits) bytes: 38 + 2 * 5 = 48 for a name of 5 units.
// `name` needs no terminator.
unsigned char* putIndexEntry(unsigned char* at, const char16_t* name, const IndexEntry& entry) {
  at = put16(at, static_cast<std::uint16_t>(entry.nameUnits));
  at = putUnits(at, name, entry.nameUnits);
  at = put64(at, entry.size);
  at = put32(at, entry.storedChecksum);
  at = put64(at, entry.stamp.lastWriteTime);
  at = put64(at, entry.stamp.changeTime);
  return put64(at, entry.stamp.fileId);
}

// Must come after every other write to the index, and needs kIndexChecksumBytes of room past
// `bytes`.
void sealIndex(unsigned char* index, std::size_t bytes) { put32(index + bytes, crc32Update(0, index, bytes)); }

void markIndexIncomplete(unsigned char* index, std::size_t bytes) {
  put16(index + 6, 0);  // the flags, after the magic and the version
  // `bytes` includes the checksum here but not in sealIndex, so it is taken off. Without the new
  // seal the changed flags would fail readIndex's checksum test.
  sealIndex(index, bytes - kIndexChecksumBytes);
}

std::string encodeIndex(const IndexHeader& header, const std::vector<IndexRecord>& records) {
  IndexHeader h = header;
  // Count and name lengths come from the records themselves, whatever the caller's header and
  // entries say, so they agree with the size computed below.
  h.count = static_cast<std::uint32_t>(records.size());
  std::size_t bytes = indexHeaderBytes(h);
  for (const IndexRecord& r : records) bytes += indexEntryBytes(r.name.size());
  std::string out(bytes + kIndexChecksumBytes, '\0');
  unsigned char* at = putIndexHeader(reinterpret_cast<unsigned char*>(&out[0]), h);
  for (const IndexRecord& r : records) {
    IndexEntry entry = r.entry;
    entry.nameUnits = r.name.size();
    at = putIndexEntry(at, r.name.data(), entry);
  }
  sealIndex(reinterpret_cast<unsigned char*>(&out[0]), bytes);
  return out;
}

Code readIndex(const unsigned char* bytes, std::uint64_t size, IndexView* view) {
  // Guarantees that the magic, version, flags, both identities and the version length can be read
  // below without further bounds checks.
  if (bytes == nullptr || size < kIndexFixedBytes + kIndexChecksumBytes) return kIndexNotIndex;
  for (std::size_t i = 0; i < sizeof kIndexMagic; ++i) {
    if (bytes[i] != kIndexMagic[i]) return kIndexNotIndex;
  }
  // An unknown flag bit counts as an unknown version: flags of 2 leave 2 after the mask and are
  // refused, while 0 and 1 pass.
  if (le::read16(bytes + 4) != kIndexVersion || (le::read16(bytes + 6) & ~kIndexComplete) != 0) return kIndexBadVersion;
  if (size > kMaxIndexBytes) return kIndexTooLarge;
  IndexHeader header;
  header.complete = (le::read16(bytes + 6) & kIndexComplete) != 0;
  const unsigned char* at = bytes + 8;
  for (unsigned char& b : header.application) b = *at++;
  for (unsigned char& b : header.archive) b = *at++;
  header.versionUnits = le::read16(at);
  at += 2;
  const std::uint64_t body = size - kIndexChecksumBytes;  // the bytes the checksum covers
  // The first test keeps the loop below inside header.version; the second keeps the units and the
  // record count after them inside the body.
  if (header.versionUnits > kMaxVersionUnits || kIndexFixedBytes + 2 * header.versionUnits > body) {
    return kIndexBadLayout;
  }
  for (std::size_t i = 0; i < header.versionUnits; ++i, at += 2)
    header.version[i] = static_cast<char16_t>(le::read16(at));
  header.count = le::read32(at);
  at += 4;
  if (header.count > kMaxIndexRecords) return kIndexBadLayout;
  const unsigned char* entries = at;
  const unsigned char* end = bytes + body;
  for (std::uint32_t i = 0; i < header.count; ++i) {
    // The fixed part must fit before the name length is read, and the length must be known before
    // the whole entry can be measured.
    if (static_cast<std::uint64_t>(end - at) < kIndexEntryFixedBytes) return kIndexBadLayout;
    const std::size_t units = le::read16(at);
    if (units == 0 || units > kMaxNameUnits || static_cast<std::uint64_t>(end - at) < indexEntryBytes(units)) {
      return kIndexBadLayout;
    }
    if (!nameStaysBelow(at + 2, units)) return kIndexBadLayout;
    at += indexEntryBytes(units);
  }
  // Bytes left over after the last counted entry are refused, so `end` is both the end of the
  // entries and the place of the checksum.
  if (at != end) return kIndexBadLayout;
  if (crc32Update(0, bytes, body) != le::read32(end)) return kIndexBadChecksum;
  // The view is written only on success, and its entries point into the caller's bytes, which must
  // outlive it.
  view->header = header;
  view->entries = entries;
  view->entriesBytes = static_cast<std::uint64_t>(end - entries);
  return kOk;
}

// `name` needs room for kMaxNameUnits + 1 units. It is emptied first, so a failed read leaves an
// empty string, and `offset` moves only on success.
bool readIndexEntry(const IndexView& view, std::uint64_t* offset, char16_t* name, IndexEntry* entry) {
  name[0] = 0;
  if (*offset > view.entriesBytes || view.entriesBytes - *offset < kIndexEntryFixedBytes) return false;
  const unsigned char* at = view.entries + *offset;
  const std::size_t units = le::read16(at);
  if (units == 0 || units > kMaxNameUnits || view.entriesBytes - *offset < indexEntryBytes(units)) return false;
  at += 2;
  for (std::size_t i = 0; i < units; ++i, at += 2) name[i] = static_cast<char16_t>(le::read16(at));
  name[units] = 0;
  entry->nameUnits = units;
  // `at` now stands past the name: 8 bytes of size, 4 of checksum and three 8-byte stamp fields
  // make 36, which with the 2-byte length gives kIndexEntryFixedBytes.
  entry->size = le::read64(at);
  entry->storedChecksum = le::read32(at + 8);
  entry->stamp.lastWriteTime = le::read64(at + 12);
  entry->stamp.changeTime = le::read64(at + 20);
  entry->stamp.fileId = le::read64(at + 28);
  *offset += indexEntryBytes(units);
  return true;
}

}  // namespace format
