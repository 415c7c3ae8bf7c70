// Hand-made zstd frames for the attached-data tests: frames whose header
// fields (window descriptor, dictionary id, content size) are set byte by
// byte, holding the archive in raw or RLE blocks, and skippable frames. They
// reach corners that a compressor never produces on purpose.
#pragma once

#include <cstdint>
#include <string>

#include <vector>

#include "format/record_writer.h"
#include "format/stream_reader.h"

namespace frames {

struct RawFrame {
  unsigned char windowDescriptor = 0x58;  // exponent << 3 | mantissa: 2^(10+11) = 2 MiB
  std::uint32_t dictionaryId = 0;         // 0: no dictionary id field
};

// One frame holding `content` in raw blocks of at most 128 KiB.
std::string rawFrame(const std::string& content, const RawFrame& header = RawFrame());

// A single-segment frame declaring `size` bytes of content, `prefix` in raw
// blocks followed by `size - prefix.size()` bytes of `fill` in RLE blocks.
std::string singleSegmentFrame(const std::string& prefix, std::uint64_t size, char fill);

// A skippable frame carrying `payload`.
std::string skippableFrame(const std::string& payload);

// `archive` compressed by the packer's own writer into one frame.
std::string compressed(const std::string& archive, bool checksum = false);

// "VOQ" + `span`.
std::string attached(const std::string& span);

// Walks the archive the way the extraction loop reads it: names unit by
// unit, size, checksum, contents in pieces of 32768 bytes, up to the end
// record. False when a read fails.
bool walkRecords(format::ArchiveStream& s, std::vector<format::Record>* records);

// The records of attached data ("VOQ" + span); false when it can't be read.
bool decodeAttached(const std::string& attached, std::vector<format::Record>* records);

}  // namespace frames
