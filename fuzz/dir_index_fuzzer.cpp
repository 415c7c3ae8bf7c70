// libFuzzer target: arbitrary bytes taken as an extraction directory's
// index, the file a launcher finds in a folder that others may write, and
// put through what the launcher does with one: read it and walk every
// entry. The bytes are read as they are, and again sealed (their last four
// bytes replaced by the checksum of the rest), so that the layout a mutation
// made reaches the reader's sound path instead of stopping at the checksum.
//
// The sanitizers catch reads outside the input; this file checks what they
// can't. An index that reads as sound keeps its bounds (version identifier,
// count), its entries walk to exactly the end of its entries and say so
// once past it, and every name stays below the extraction directory (no
// empty, "." or ".." part, no ':' or '/', no control unit). Written again
// from what was read, it gives the input's bytes, and one byte changed
// anywhere in it no longer reads as sound.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "format/attached_format.h"
#include "format/dir_index.h"

namespace {

void fail(const std::string& what) {
  std::fprintf(stderr, "index: %s\n", what.c_str());
  std::abort();
}

bool staysBelow(const char16_t* name, std::size_t units) {
  std::size_t partUnits = 0;
  bool dotsOnly = true;
  for (std::size_t i = 0; i <= units; ++i) {
    const char16_t unit = i == units ? u'\\' : name[i];
    if (unit == u'\\') {
      if (partUnits == 0 || dotsOnly) return false;
      partUnits = 0;
      dotsOnly = true;
    } else if (unit < 0x20 || unit == u':' || unit == u'/') {
      return false;
    } else {
      ++partUnits;
      dotsOnly = dotsOnly && unit == u'.';
    }
  }
  return true;
}

// Reads `data` and, when it is sound, checks all that was read.
void readAndCheck(const std::uint8_t* data, std::size_t size) {
  format::IndexView view;
  const format::Code result = format::readIndex(data, size, &view);
  if (format::outcomeName(result) == nullptr) fail("an outcome without a description");
  if (result != format::kOk) return;

  const format::IndexHeader& header = view.header;
  if (header.versionUnits > format::kMaxVersionUnits) fail("version identifier past its bound");
  if (header.count > format::kMaxIndexRecords) fail("count past its bound");
  if (view.entries < data || view.entriesBytes > size || view.entries + view.entriesBytes > data + size) {
    fail("entries outside the input");
  }
  std::vector<format::IndexRecord> records;
  std::uint64_t offset = 0;
  char16_t name[format::kNameUnits];
  for (std::uint32_t i = 0; i < header.count; ++i) {
    format::IndexEntry entry;
    if (!format::readIndexEntry(view, &offset, name, &entry)) fail("entry " + std::to_string(i) + " unreadable");
    if (entry.nameUnits == 0 || entry.nameUnits > format::kMaxNameUnits || name[entry.nameUnits] != 0) {
      fail("a name of a wrong length or unterminated");
    }
    if (!staysBelow(name, entry.nameUnits)) fail("a name that leaves the extraction directory");
    records.push_back({std::u16string(name, entry.nameUnits), entry});
  }
  if (offset != view.entriesBytes) fail("entries that don't end where the count says");
  format::IndexEntry past;
  if (format::readIndexEntry(view, &offset, name, &past)) fail("an entry past the last");

  const std::string again = format::encodeIndex(header, records);
  if (again.size() != size || again.compare(0, size, reinterpret_cast<const char*>(data), size) != 0) {
    fail("written again from what was read, the index differs");
  }
  std::string changed = again;
  const std::size_t at = (size * 7919u + header.count) % size;
  changed[at] = static_cast<char>(changed[at] ^ 0x10);
  format::IndexView other;
  if (format::readIndex(reinterpret_cast<const unsigned char*>(changed.data()), changed.size(), &other) ==
      format::kOk) {
    fail("a changed byte at " + std::to_string(at) + " still reads as sound");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  readAndCheck(data, size);
  if (size < format::kIndexChecksumBytes) return 0;
  std::vector<std::uint8_t> sealed(data, data + size);
  format::sealIndex(sealed.data(), size - format::kIndexChecksumBytes);
  readAndCheck(sealed.data(), sealed.size());
  return 0;
}
