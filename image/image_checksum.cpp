// The image checksum (see image_checksum.h).
//
// 65536 leaves 1 when divided by 0xFFFF, so a little-endian 64-bit word
// counts as the sum of its four 16-bit words modulo 0xFFFF, and so does a
// carry out of 64 bits. That lets the bulk of the file be summed eight
// bytes at a time; only the fold at the end brings the sum to 16 bits.
#include "image/image_checksum.h"

#include <cstring>

#include "bytes/little_endian.h"

namespace image {

namespace {
void addWord(ChecksumSum& s, std::uint64_t word) {
  s.sum += word;
  if (s.sum < word) ++s.sum;  // the lost 2^64 counts as 1
}
}  // namespace

void addToChecksum(ChecksumSum& s, const unsigned char* bytes, std::uint64_t count) {
  if (count == 0) return;
  if (bytes == nullptr) {
    s.length += count;
    return;
  }
  std::uint64_t i = 0;
  if (s.length % 2 == 1) {
    addWord(s, std::uint64_t(bytes[0]) << 8);  // the high byte of a word begun before
    i = 1;
  }
  for (; count - i >= 8; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes + i, 8);  // little-endian host: the bytes in file order
    addWord(s, word);
  }
  addWord(s, le::readN(bytes + i, static_cast<std::size_t>(count - i)));
  s.length += count;
}

std::uint32_t finishChecksum(const ChecksumSum& s) {
  std::uint64_t folded = s.sum;
  while (folded > 0xFFFF) folded = (folded & 0xFFFF) + (folded >> 16);
  return static_cast<std::uint32_t>(folded + s.length);
}

std::uint32_t imageChecksum(const unsigned char* file, std::uint64_t size, std::uint64_t fieldOffset) {
  ChecksumSum s;
  if (fieldOffset >= size) {
    addToChecksum(s, file, size);
    return finishChecksum(s);
  }
  const std::uint64_t after = fieldOffset + 4 < size ? fieldOffset + 4 : size;
  addToChecksum(s, file, fieldOffset);
  addToChecksum(s, nullptr, after - fieldOffset);
  addToChecksum(s, file + after, size - after);
  return finishChecksum(s);
}

}  // namespace image
