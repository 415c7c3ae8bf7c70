// Exact-amount reads over zstd's streaming decoder (see stream_reader.h).
#include "format/stream_reader.h"

#include <cstdlib>
#include <cstring>

#include "format/attached_format.h"

namespace format {

StreamOpen streamOpen(ArchiveStream& s, const void* span, std::uint64_t spanBytes) {
  s.buffer = static_cast<unsigned char*>(std::malloc(kOutputBytes));
  if (s.buffer == nullptr) return kStreamNoMemory;
  s.context = ZSTD_createDCtx();
  if (s.context == nullptr) {
    std::free(s.buffer);
    s.buffer = nullptr;
    return kStreamNoMemory;
  }
  s.in.src = span;
  s.in.size = static_cast<std::size_t>(spanBytes);
  s.in.pos = 0;
  s.out.dst = s.buffer;
  s.out.size = 0;
  s.out.pos = 0;
  s.lastResult = 0;
  return kStreamOpened;
}

namespace {
// streamRead and streamSkip: hands `count` decoded bytes to `dest` (a copy),
// to `crc` or to nothing.
bool streamTake(ArchiveStream& s, unsigned char* dest, std::uint64_t count, std::uint32_t* crc) {
  if (count == 0) return true;
  unsigned char* d = dest;
  // Whether the last decode of this request filled the whole buffer: then
  // zstd may still hold decoded bytes even with no input left.
  bool filled = false;
  while (count > 0) {
    const std::size_t available = s.out.size - s.out.pos;
    if (available > 0) {
      const std::size_t k = count < available ? static_cast<std::size_t>(count) : available;
      if (d != nullptr) {
        std::memcpy(d, s.buffer + s.out.pos, k);
        d += k;
      }
      if (crc != nullptr) *crc = crc32Update(*crc, s.buffer + s.out.pos, k);
      s.out.pos += k;
      count -= k;
      continue;
    }
    if (s.in.pos < s.in.size || filled) {
      s.out.size = kOutputBytes;
      s.out.pos = 0;
      const std::size_t result = ZSTD_decompressStream(s.context, &s.out, &s.in);
      filled = s.out.pos == kOutputBytes;
      s.lastResult = result;
      if (ZSTD_isError(result)) return false;
      s.out.size = s.out.pos;
      s.out.pos = 0;
      continue;
    }
    return false;
  }
  return true;
}
}  // namespace

bool streamRead(ArchiveStream& s, void* dest, std::uint64_t count) {
  return streamTake(s, static_cast<unsigned char*>(dest), count, nullptr);
}

bool streamSkip(ArchiveStream& s, std::uint64_t count, std::uint32_t* crc) {
  return streamTake(s, nullptr, count, crc);
}

void streamClose(ArchiveStream& s) {
  ZSTD_freeDCtx(s.context);
  s.context = nullptr;
  std::free(s.buffer);
  s.buffer = nullptr;
}

}  // namespace format
