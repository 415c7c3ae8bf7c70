// The range and alignment arithmetic of image bytes. The little-endian
// fields themselves are read and written with bytes/little_endian.h, whose
// readers take a pointer the caller has already checked with `fits`, so
// every range test stays visible where it is made.
#pragma once

#include <cstdint>

#include "bytes/little_endian.h"

namespace image {

// Do `count` bytes at `offset` lie within `size` bytes? Written so that no
// sum can wrap, whatever a hostile file puts in the fields.
inline bool fits(std::uint64_t size, std::uint64_t offset, std::uint64_t count) {
  return offset <= size && count <= size - offset;
}

// `value` rounded up to a multiple of `alignment` (a power of two).
inline std::uint64_t alignUp(std::uint64_t value, std::uint64_t alignment) {
  return (value + alignment - 1) & ~(alignment - 1);
}

}  // namespace image
