// Checksum by plain reads (see read_checksum.h).
#include "bench/limits/read_checksum.h"

#include <windows.h>

#include "format/attached_format.h"

namespace limits {

namespace {
// Shared by every call, so two threads must not checksum at once.
unsigned char gReadBuffer[kReadBytes];
}  // namespace

std::uint32_t checksumByReads(const std::wstring& path, std::uint64_t* bytes) {
  HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return 0;
  std::uint32_t crc = 0;
  std::uint64_t total = 0;
  DWORD got = 0;
  bool ok = true;
  // At the end of the file ReadFile succeeds with 0 bytes, which ends the loop with ok still true;
  // a failed read ends it with ok false, and the partial CRC is dropped below.
  while ((ok = ReadFile(f, gReadBuffer, kReadBytes, &got, nullptr) != FALSE) && got > 0) {
    crc = format::crc32Update(crc, gReadBuffer, got);
    total += got;
  }
  CloseHandle(f);
  if (bytes != nullptr) *bytes = total;
  return ok ? format::storedChecksum(crc) : 0;
}

}  // namespace limits
