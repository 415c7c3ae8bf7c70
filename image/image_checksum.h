// The image checksum of the optional header: the 16-bit one's-complement
// sum of the file taken as little-endian 16-bit words (the checksum field
// itself counted as 0, an odd last byte as a word of its own), plus the
// file's length. The loader checks it only for drivers and a few system
// files, but scanners weigh a wrong one, so every image the writer makes
// carries the right one. Fed in pieces of any size, in file order.
#pragma once

#include <cstdint>

namespace image {

struct ChecksumSum {
  std::uint64_t sum = 0;     // congruent to the 16-bit sum modulo 0xFFFF
  std::uint64_t length = 0;  // bytes fed so far
};

// Adds `count` bytes (zeros when `bytes` is null) at the current length.
void addToChecksum(ChecksumSum& sum, const unsigned char* bytes, std::uint64_t count);

// The checksum field's value for the bytes fed.
std::uint32_t finishChecksum(const ChecksumSum& sum);

// The checksum of a whole file held in memory, whose checksum field is the
// 4 bytes at `fieldOffset` (taken as 0 whatever they hold).
std::uint32_t imageChecksum(const unsigned char* file, std::uint64_t size, std::uint64_t fieldOffset);

}  // namespace image
