// ormix-bench-dump LAUNCHER FILE: writes the decoded archive of the
// launcher's attached data to FILE, so that the zstd tool can be timed on
// the very bytes the packer compressed.
#include <windows.h>

#include <cstdio>

#include "bench/limits/bare_reader.h"

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: ormix-bench-dump LAUNCHER FILE\n");
    return 64;
  }
  std::uint64_t spanBytes = 0;
  const unsigned char* span = limits::loadCompressedSpan(argv[1], &spanBytes);
  limits::BareReader reader;
  if (span == nullptr || !limits::openReader(reader, span, spanBytes)) return 1;
  HANDLE out = CreateFileW(argv[2], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (out == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "cannot create %ls (error %lu)\n", argv[2], GetLastError());
    return 1;
  }
  // Bytes after the end record are never produced by a well-formed archive,
  // so decoding to the end of the data gives exactly the archive.
  while (limits::refill(reader)) {
    DWORD written = 0;
    if (!WriteFile(out, reader.buffer, static_cast<DWORD>(reader.valid), &written, nullptr)) return 1;
  }
  CloseHandle(out);
  return 0;
}
