// Hand-made zstd frames (see frames.h).
#include "tests/foundation/frames.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "bytes/little_endian.h"
#include "format/attached_format.h"
#include "format/hand_made_archive.h"
#include "format/record_reader.h"

namespace frames {

namespace {
constexpr std::size_t kBlockBytes = 131072;  // zstd's largest block
constexpr unsigned kRawBlock = 0, kRleBlock = 1;

void appendBlockHeader(std::string& out, bool last, unsigned type, std::size_t size) {
  // Bit 0 marks the last block, bits 1 and 2 hold the type and the rest the size. A last RLE block
  // of 131072 bytes is 1 + 2 + 0x100000 = 0x100003, written as 03 00 10.
  le::appendN(out, (last ? 1u : 0u) | (type << 1) | (static_cast<std::uint32_t>(size) << 3), 3);
}

// Magic and frame header descriptor; the caller adds the optional fields.
std::string frameStart(unsigned char descriptor) {
  std::string out;
  le::appendN(out, 0xFD2FB528u, 4);
  out.push_back(static_cast<char>(descriptor));
  return out;
}

void appendRawBlocks(std::string& out, const std::string& content, bool endsFrame) {
  std::size_t at = 0;
  // The body runs once even for empty content, because a frame needs at least one block to carry
  // the last-block mark.
  do {
    const std::size_t n = std::min(kBlockBytes, content.size() - at);
    appendBlockHeader(out, endsFrame && at + n == content.size(), kRawBlock, n);
    out.append(content, at, n);
    at += n;
  } while (at < content.size());
}
}  // namespace

std::string rawFrame(const std::string& content, const RawFrame& h) {
  // No content size, no checksum; a 4-byte dictionary id field when asked.
  std::string out = frameStart(h.dictionaryId != 0 ? 3 : 0);
  // The window descriptor comes before the dictionary id, as the frame format orders them; it is
  // present because the single-segment bit is clear.
  out.push_back(static_cast<char>(h.windowDescriptor));
  if (h.dictionaryId != 0) le::appendN(out, h.dictionaryId, 4);
  appendRawBlocks(out, content, true);
  return out;
}

// The size must be greater than the prefix's length: only the fill loop marks a last block, and a
// smaller size would wrap the subtraction.
std::string singleSegmentFrame(const std::string& prefix, std::uint64_t size, char fill) {
  // An 8-byte content size and the single-segment bit, so no window descriptor follows.
  std::string out = frameStart((3 << 6) | (1 << 5));
  le::appendN(out, size, 8);
  appendRawBlocks(out, prefix, false);
  std::uint64_t left = size - prefix.size();
  while (left > 0) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kBlockBytes, left));
    left -= n;
    // One stored byte stands for n. A size of 300000 with no prefix gives runs of 131072, 131072
    // and 37856, the last one marked.
    appendBlockHeader(out, left == 0, kRleBlock, n);
    out.push_back(fill);
  }
  return out;
}

std::string skippableFrame(const std::string& payload) {
  std::string out;
  le::appendN(out, 0x184D2A5Au, 4);
  le::appendN(out, payload.size(), 4);
  return out + payload;
}

std::string compressed(const std::string& archive, bool checksum) {
  format::CompressOptions options;
  options.level = 3;
  options.checksum = checksum;
  std::string out, error;
  // A failure is recorded in the running test without stopping it, and whatever was written is
  // returned.
  EXPECT_TRUE(format::compressArchive(archive, options, &out, &error)) << error;
  return out;
}

std::string attached(const std::string& span) {
  return std::string(reinterpret_cast<const char*>(format::kHeader), format::kHeaderBytes) + span;
}

// Records are added as each is completed, so after a false return those read before the fault
// remain in the list.
bool walkRecords(format::ArchiveStream& s, std::vector<format::Record>* records) {
  for (;;) {
    char16_t name[format::kNameUnits];
    const format::Code got = format::readRecordName(s, name, format::kNameUnits);
    if (got == format::kEnd) return true;
    if (got != format::kRecord) return false;
    std::uint64_t size = 0;
    std::uint32_t checksum = 0;
    // Size and checksum have to be read in this order, since the contents follow them in the
    // stream.
    if (!format::readRecordSize(s, &size) || !format::readRecordChecksum(s, &checksum)) return false;
    std::string contents(size, '\0');
    // An empty file skips the loop; others are read in chunks, the last cut to what is left.
    for (std::uint64_t at = 0; at < size; at += format::kChunkBytes) {
      if (!format::streamRead(s, &contents[at], std::min<std::uint64_t>(format::kChunkBytes, size - at))) {
        return false;
      }
    }
    records->push_back({name, contents});
  }
}

bool decodeAttached(const std::string& attached, std::vector<format::Record>* records) {
  // Input shorter than the header compares unequal, so the subtraction below can't wrap.
  if (attached.compare(0, format::kHeaderBytes, reinterpret_cast<const char*>(format::kHeader), format::kHeaderBytes) !=
      0) {
    return false;
  }
  format::ArchiveStream s{};
  if (format::streamOpen(s, attached.data() + format::kHeaderBytes, attached.size() - format::kHeaderBytes) !=
      format::kOk) {
    return false;
  }
  // The result is kept so that the stream is closed whether or not the walk succeeded.
  const bool ok = walkRecords(s, records);
  format::streamClose(s);
  return ok;
}

}  // namespace frames
