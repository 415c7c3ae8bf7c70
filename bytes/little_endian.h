// Little-endian fields of fixed width: reading them from bytes, writing them
// into bytes, and appending them to a growing string. The attached data,
// the extraction directory's index, the launcher's resources and Windows
// images all store their integers this way; this header is the one place
// that spells the byte order out.
//
// Header-only and dependent on nothing but the standard library, so that
// every library may include it, the portable ones (format/, image/) too:
// it sits below all of them. The readers and writers take a pointer the
// caller has already checked against the end of its bytes, so that every
// range test stays visible where it is made.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace le {

inline std::uint16_t read16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

inline std::uint32_t read32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

inline std::uint64_t read64(const unsigned char* p) { return read32(p) | std::uint64_t{read32(p + 4)} << 32; }

inline void write16(unsigned char* p, std::uint16_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}

inline void write32(unsigned char* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

inline void write64(unsigned char* p, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// Fields of any width from 1 to 8 bytes (a zstd block header's 3, a
// frame header's field whose width its descriptor gives).
inline std::uint64_t readN(const unsigned char* p, std::size_t bytes) {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < bytes; ++i) v |= std::uint64_t{p[i]} << (8 * i);
  return v;
}

inline void writeN(unsigned char* p, std::uint64_t v, std::size_t bytes) {
  for (std::size_t i = 0; i < bytes; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

inline void appendN(std::string& out, std::uint64_t v, std::size_t bytes) {
  unsigned char b[8];
  writeN(b, v, bytes);
  out.append(reinterpret_cast<const char*>(b), bytes);
}

inline void append16(std::string& out, std::uint16_t v) {
  unsigned char b[2];
  write16(b, v);
  out.append(reinterpret_cast<const char*>(b), sizeof b);
}

inline void append32(std::string& out, std::uint32_t v) {
  unsigned char b[4];
  write32(b, v);
  out.append(reinterpret_cast<const char*>(b), sizeof b);
}

inline void append64(std::string& out, std::uint64_t v) {
  unsigned char b[8];
  write64(b, v);
  out.append(reinterpret_cast<const char*>(b), sizeof b);
}

}  // namespace le
