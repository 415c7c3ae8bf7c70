// ormix-limit-crcmem BYTES: what the writer's check of every written file
// costs on its own. Computes the CRC-32 of BYTES bytes taken from one
// 1 MiB buffer, in the slot-sized pieces the writer checksums (512 KiB, hot
// in the cache as a slot is after the decoder filled it), on one thread,
// with nothing read or written. Prints "crcmem=S bytes=B".
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>

#include "bench/limits/bare_reader.h"
#include "format/attached_format.h"

namespace {
constexpr std::size_t kBufferBytes = 1 << 20;
constexpr std::size_t kPieceBytes = 512 << 10;  // the launcher's ring slot
unsigned char gBuffer[kBufferBytes];
}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: ormix-limit-crcmem BYTES\n");
    return 64;
  }
  const unsigned long long bytes = std::wcstoull(argv[1], nullptr, 10);
  for (std::size_t i = 0; i < kBufferBytes; ++i) gBuffer[i] = static_cast<unsigned char>(i * 131 + (i >> 9));
  const std::int64_t start = limits::stamp();
  std::uint32_t crc = 0;
  std::size_t at = 0;
  for (unsigned long long left = bytes; left != 0;) {
    const std::size_t piece = left < kPieceBytes ? static_cast<std::size_t>(left) : kPieceBytes;
    crc = format::crc32Update(crc, gBuffer + at, piece);
    at = (at + kPieceBytes) % kBufferBytes;
    left -= piece;
  }
  // The CRC is printed so that the loop can't be left out.
  std::printf("crcmem=%.3f bytes=%llu crc=%08x\n", limits::secondsSince(start), bytes, crc);
  return 0;
}
