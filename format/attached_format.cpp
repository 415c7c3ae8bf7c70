// Encoders and the checksum rule of the attached-data format.
#include "format/attached_format.h"

#include <zlib.h>

#include "bytes/little_endian.h"

namespace format {

// Turns the format's fields into bytes and back, computes its checksums, and converts text between
// UTF-8 and UTF-16. The append functions add to the end of the caller's string, so a record is
// built by calling them in layout order, with the contents following the header. Integers are
// assembled by shifts, which makes the result independent of the host's byte order and of
// alignment. No state is kept between calls; a running CRC is passed in and returned.
std::uint32_t crc32Update(std::uint32_t crc, const void* data, std::uint64_t size) {
  // zlib's crc32 takes a 32-bit length: feed it in pieces so that files of
  // 4 GiB and more are checksummed over every byte.
  constexpr std::uint64_t kPiece = 1u << 30;
  const unsigned char* p = static_cast<const unsigned char*>(data);
  uLong value = crc;
  while (size > 0) {
    // At most 2^30, so the cast to uInt loses nothing. A size of 2^32 + 5 takes four full pieces
    // and one of 5 bytes.
    const std::uint64_t n = size < kPiece ? size : kPiece;
    value = crc32(value, p, static_cast<uInt>(n));
    p += n;
    size -= n;
  }
  return static_cast<std::uint32_t>(value);
}

std::uint32_t checksumOf(const void* data, std::uint64_t size) { return storedChecksum(crc32Update(0, data, size)); }

void appendRecordHeader(std::string& out, const std::u16string& name, std::uint64_t size, std::uint32_t checksumField) {
  for (char16_t unit : name) le::append16(out, unit);
  out.push_back('\0');
  out.push_back('\0');
  le::append64(out, size);
  le::append32(out, checksumField);
}

// A 0 unit where a name would begin, which is why a record can't have an empty name.
void appendEndRecord(std::string& out) {
  out.push_back('\0');
  out.push_back('\0');
}

void appendTrailer(std::string& out, std::uint64_t resourceBytesBeforeCount) {
  out.append(6, '\0');
  le::append64(out, resourceBytesBeforeCount);
}

std::u16string utf16FromUtf8(const std::string& text) {
  std::u16string out;
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    std::uint32_t cp = 0xFFFD;
    std::size_t len = 1;
    if (c < 0x80) {
      cp = c;
    } else if ((c >> 5) == 0x6 && i + 1 < n) {
      cp = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3Fu);
      len = 2;
    } else if ((c >> 4) == 0xE && i + 2 < n) {
      cp = ((c & 0x0Fu) << 12) | ((static_cast<unsigned char>(text[i + 1]) & 0x3Fu) << 6) |
           (static_cast<unsigned char>(text[i + 2]) & 0x3Fu);
      len = 3;
    } else if ((c >> 3) == 0x1E && i + 3 < n) {
      cp = ((c & 0x07u) << 18) | ((static_cast<unsigned char>(text[i + 1]) & 0x3Fu) << 12) |
           ((static_cast<unsigned char>(text[i + 2]) & 0x3Fu) << 6) | (static_cast<unsigned char>(text[i + 3]) & 0x3Fu);
      len = 4;
    }
    i += len;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

std::string utf8FromUtf16(const std::u16string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::uint32_t cp = text[i];
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp < 0xE000) {
      cp = 0xFFFD;
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

}  // namespace format
