// The limits' shared reader (see bare_reader.h).
#include "bench/limits/bare_reader.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bytes/little_endian.h"
#include "format/attached_format.h"

namespace limits {

const unsigned char* loadAttachedData(const wchar_t* path, std::uint64_t* attachedBytes) {
  HMODULE image = LoadLibraryExW(path, nullptr, LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (image == nullptr) {
    std::fprintf(stderr, "cannot load %ls (error %lu)\n", path, GetLastError());
    return nullptr;
  }
  HRSRC found = FindResourceW(image, MAKEINTRESOURCEW(format::kAttachedDataResourceId),
                              MAKEINTRESOURCEW(format::kAttachedDataResourceType));
  HGLOBAL loaded = found ? LoadResource(image, found) : nullptr;
  const unsigned char* bytes = loaded ? static_cast<const unsigned char*>(LockResource(loaded)) : nullptr;
  const DWORD size = found ? SizeofResource(image, found) : 0;
  if (bytes == nullptr || size < format::kHeaderBytes ||
      std::memcmp(bytes, format::kHeader, format::kHeaderBytes) != 0) {
    std::fprintf(stderr, "no attached data in %ls\n", path);
    return nullptr;
  }
  *attachedBytes = size;
  return bytes;
}

bool openReader(BareReader& r, const wchar_t* path) {
  std::uint64_t attachedBytes = 0;
  const unsigned char* attached = loadAttachedData(path, &attachedBytes);
  if (attached == nullptr) return false;
  r.in = {attached + format::kHeaderBytes, static_cast<std::size_t>(attachedBytes - format::kHeaderBytes), 0};
  r.context = ZSTD_createDCtx();
  r.buffer = static_cast<unsigned char*>(std::malloc(format::kOutputBytes));
  r.valid = r.cursor = 0;
  r.filled = false;
  return r.context != nullptr && r.buffer != nullptr;
}

bool refill(BareReader& r) {
  // With the input used up, zstd may still hold decoded bytes if the last call filled the buffer,
  // so one more call is made.
  if (r.in.pos >= r.in.size && !r.filled) return false;
  ZSTD_outBuffer out = {r.buffer, format::kOutputBytes, 0};
  const std::size_t result = ZSTD_decompressStream(r.context, &out, &r.in);
  if (ZSTD_isError(result)) {
    std::fprintf(stderr, "decoding failed: %s\n", ZSTD_getErrorName(result));
    return false;
  }
  r.filled = out.pos == format::kOutputBytes;
  r.valid = out.pos;
  r.cursor = 0;
  return true;
}

namespace {
// Copies exactly count bytes, even across a refill: with 5 bytes left and 12 wanted, the first
// pass copies 5 and the next up to 7.
bool take(BareReader& r, void* dest, std::size_t count) {
  unsigned char* d = static_cast<unsigned char*>(dest);
  while (count > 0) {
    if (r.cursor == r.valid && !refill(r)) return false;
    std::size_t k = r.valid - r.cursor;
    if (k > count) k = count;
    std::memcpy(d, r.buffer + r.cursor, k);
    r.cursor += k;
    d += k;
    count -= k;
  }
  return true;
}
}  // namespace

bool nextRecord(BareReader& r, std::u16string* name, std::uint64_t* size, std::uint32_t* checksum, bool* ended) {
  *ended = false;
  name->clear();
  for (;;) {
    unsigned char unit[2];
    if (!take(r, unit, 2)) return false;
    const char16_t c = le::read16(unit);
    if (c == 0) break;
    name->push_back(c);
  }
  if (name->empty()) {
    *ended = true;
    return false;
  }
  unsigned char fields[format::kSizeBytes + format::kChecksumBytes];
  if (!take(r, fields, sizeof fields)) return false;
  *size = le::read64(fields);
  *checksum = le::read32(fields + format::kSizeBytes);
  return true;
}

std::size_t nextContents(BareReader& r, std::size_t most, const unsigned char** bytes) {
  // A refill can succeed with no decoded bytes, so this loops until there are some. The pointer
  // handed out holds good only until the next refill.
  while (r.cursor == r.valid) {
    if (!refill(r)) return 0;
  }
  std::size_t k = r.valid - r.cursor;
  if (k > most) k = most;
  *bytes = r.buffer + r.cursor;
  r.cursor += k;
  return k;
}

std::int64_t stamp() {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return now.QuadPart;
}

double secondsSince(std::int64_t start) {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  // Ticks over ticks per second.
  return static_cast<double>(stamp() - start) / static_cast<double>(frequency.QuadPart);
}

}  // namespace limits
