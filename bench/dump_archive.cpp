// ormix-bench-dump LAUNCHER FILE: writes the decoded archive of the
// launcher's attached data to FILE, so that the zstd tool can be timed on
// the very bytes the packer compressed. Records are walked up to the end
// record (whatever follows the last frame, such as the trailer, is no zstd
// data) and written back with the format's own encoders, byte for byte.
// Prints "records=N content=B archive=B attached=B window_log=W", W being
// the first frame's window (what the zstd tool must be given to compress
// with the packer's settings).
#define ZSTD_STATIC_LINKING_ONLY  // ZSTD_getFrameHeader; the library is linked statically
#include <windows.h>

#include <cstdio>
#include <string>

#include "bench/limits/bare_reader.h"
#include "format/attached_format.h"

namespace {
bool writeAll(HANDLE out, const void* bytes, std::size_t count) {
  DWORD written = 0;
  return WriteFile(out, bytes, static_cast<DWORD>(count), &written, nullptr) && written == count;
}
}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: ormix-bench-dump LAUNCHER FILE\n");
    return 64;
  }
  std::uint64_t spanBytes = 0, archiveBytes = 0, contentBytes = 0, records = 0;
  const unsigned char* span = limits::loadCompressedSpan(argv[1], &spanBytes);
  limits::BareReader reader;
  if (span == nullptr || !limits::openReader(reader, span, spanBytes)) return 1;
  ZSTD_frameHeader frame;
  if (ZSTD_getFrameHeader(&frame, span, static_cast<std::size_t>(spanBytes)) != 0) {
    std::fprintf(stderr, "no zstd frame header at the start of the attached data\n");
    return 1;
  }
  int windowLog = 0;
  while ((1ull << windowLog) < frame.windowSize) ++windowLog;
  HANDLE out = CreateFileW(argv[2], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (out == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "cannot create %ls (error %lu)\n", argv[2], GetLastError());
    return 1;
  }
  std::u16string name;
  std::uint64_t size = 0;
  std::uint32_t checksum = 0;
  bool ended = false;
  while (limits::nextRecord(reader, &name, &size, &checksum, &ended)) {
    std::string header;
    format::appendRecordHeader(header, name, size, checksum);
    if (!writeAll(out, header.data(), header.size())) return 1;
    archiveBytes += header.size() + size;
    contentBytes += size;
    ++records;
    while (size > 0) {
      const unsigned char* bytes = nullptr;
      const std::size_t got = limits::nextContents(
          reader, size < format::kOutputBytes ? static_cast<std::size_t>(size) : format::kOutputBytes, &bytes);
      if (got == 0 || !writeAll(out, bytes, got)) return 1;
      size -= got;
    }
  }
  std::string end;
  format::appendEndRecord(end);
  if (!ended || !writeAll(out, end.data(), end.size())) return 1;
  CloseHandle(out);
  std::printf("records=%llu content=%llu archive=%llu attached=%llu window_log=%d\n",
              static_cast<unsigned long long>(records),
              static_cast<unsigned long long>(contentBytes),
              static_cast<unsigned long long>(archiveBytes + end.size()),
              static_cast<unsigned long long>(spanBytes + format::kHeaderBytes), windowLog);
  return 0;
}
