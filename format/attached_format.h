// The attached-data format: the one place that knows its byte layout.
//
//   resource  = "VOQ" + compressed span [+ trailer]
//   span      = zstd frames whose decoded bytes are the archive
//   archive   = record* + end record (one 0 unit)
//   record    = name (UTF-16LE units + 0 unit) + size (u64 LE) + checksum (u32 LE) + contents
//
// Portable C++ with no Windows calls, so the launcher, the packer, the tests
// and the host-side fuzzer all share it. Writers encode with the functions
// here; readers walk records with record_reader.h over stream_reader.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace format {

// Where the attached data lives in a launcher image: resource type RT_RCDATA
// (10), integer name 27, language neutral.
constexpr unsigned kAttachedDataResourceType = 10;
constexpr unsigned kAttachedDataResourceId = 27;

// The three header bytes at the start of the resource.
constexpr unsigned char kHeader[3] = {0x56, 0x4F, 0x51};  // "VOQ"
constexpr std::size_t kHeaderBytes = 3;

// The resource's size is a 32-bit count, so the whole attached data
// (header, frames, trailer) stays below 4 GiB.
constexpr std::uint64_t kMaxAttachedBytes = 0xFFFFFFFFull;

// Name buffer of the reader: up to 1023 units and the 0 unit.
constexpr std::size_t kNameUnits = 1024;
constexpr std::size_t kMaxNameUnits = kNameUnits - 1;

// Record fields after the name.
constexpr std::size_t kSizeBytes = 8;
constexpr std::size_t kChecksumBytes = 4;

// Optional trailer after the last frame: 6 zero bytes, then the count of
// bytes that precede the count (resource size - 8), u64 LE.
constexpr std::size_t kTrailerBytes = 14;
constexpr std::size_t kTrailerCountBytes = 8;

// The decoder keeps zstd's default window limit: 2^27 (+1) bytes, the
// largest window a frame may declare (a single-segment frame's window is
// its content size).
constexpr int kMaxWindowLog = 27;
constexpr std::uint64_t kMaxWindowBytes = (1ull << kMaxWindowLog) + 1;

// zstd's largest block, the most that one block decodes to (the bench's
// bare reader takes decoded bytes in pieces of it; fixtures lay records
// across its edges), and the pieces in which contents move to disk.
constexpr std::size_t kOutputBytes = 131072;
constexpr std::size_t kChunkBytes = 32768;

constexpr char16_t kSeparator = u'\\';

// The checksum field never holds 0: a CRC-32 of 0 is stored as 1, and 0 is
// left to mean "an existing copy that could not be read".
inline std::uint32_t storedChecksum(std::uint32_t crc) { return crc == 0 ? 1u : crc; }

// Standard CRC-32 (zlib's crc32 from 0) over any length, 4 GiB and more
// included, folded by the rule above.
std::uint32_t checksumOf(const void* data, std::uint64_t size);
// The same, continued over another piece: crc = crc32Update(crc, p, n).
std::uint32_t crc32Update(std::uint32_t crc, const void* data, std::uint64_t size);

// The rules a name must meet are in name_rules.h.

// Encoders used by every writer of the format.
void appendRecordHeader(std::string& out, const std::u16string& name, std::uint64_t size, std::uint32_t checksumField);
void appendEndRecord(std::string& out);
void appendTrailer(std::string& out, std::uint64_t resourceBytesBeforeCount);

// UTF-8 <-> UTF-16 for names and messages on the host side (the packer,
// tests). Invalid input becomes U+FFFD; the launcher itself never converts.
std::u16string utf16FromUtf8(const std::string& text);
std::string utf8FromUtf16(const std::u16string& text);

}  // namespace format
