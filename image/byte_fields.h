// Little-endian fields read from and written to image bytes. The readers
// take a pointer the caller has already checked against the end of its
// bytes (see `fits`), so every range test stays visible where it is made.
#pragma once

#include <cstdint>

namespace image {

// Do `count` bytes at `offset` lie within `size` bytes? Written so that no
// sum can wrap, whatever a hostile file puts in the fields.
inline bool fits(std::uint64_t size, std::uint64_t offset, std::uint64_t count) {
  return offset <= size && count <= size - offset;
}

inline std::uint16_t le16(const unsigned char* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

inline std::uint32_t le32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

inline std::uint64_t le64(const unsigned char* p) {
  return le32(p) | std::uint64_t{le32(p + 4)} << 32;
}

inline void putLe16(unsigned char* p, std::uint16_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}

inline void putLe32(unsigned char* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// `value` rounded up to a multiple of `alignment` (a power of two).
inline std::uint64_t alignUp(std::uint64_t value, std::uint64_t alignment) {
  return (value + alignment - 1) & ~(alignment - 1);
}

}  // namespace image
