// ormix-limit-write LAUNCHER OUT: the floor under a cold start. Decodes the
// launcher's attached data and writes every record's contents to OUT\name
// in pieces of at most 32768 bytes, straight from the decoder's output
// buffer, making each new directory once. Prints "write=S files=N".
#include <windows.h>

#include <cstdio>
#include <string>

#include "bench/limits/bare_reader.h"
#include "format/attached_format.h"

namespace {
// Makes every directory of `dir` below `root` (which exists), skipping the
// work when the previous file went into the same directory.
void makeDirectories(const std::wstring& root, const std::wstring& dir) {
  static std::wstring last;
  if (dir == last) return;
  last = dir;
  for (std::size_t at = root.size() + 1; at <= dir.size(); ++at) {
    if (at == dir.size() || dir[at] == L'\\') CreateDirectoryW(dir.substr(0, at).c_str(), nullptr);
  }
}
}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: ormix-limit-write LAUNCHER OUT\n");
    return 64;
  }
  const std::int64_t start = limits::stamp();
  limits::BareReader reader;
  if (!limits::openReader(reader, argv[1])) return 1;

  const std::wstring root = argv[2];
  CreateDirectoryW(root.c_str(), nullptr);
  std::u16string name;
  std::uint64_t size = 0;
  std::uint32_t checksum = 0;
  bool ended = false;
  std::size_t files = 0;
  while (limits::nextRecord(reader, &name, &size, &checksum, &ended)) {
    const std::wstring path = root + L"\\" + std::wstring(name.begin(), name.end());
    const std::size_t slash = path.find_last_of(L'\\');
    if (slash > root.size()) makeDirectories(root, path.substr(0, slash));
    HANDLE out = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (out == INVALID_HANDLE_VALUE) {
      std::fprintf(stderr, "cannot create %ls (error %lu)\n", path.c_str(), GetLastError());
      return 1;
    }
    while (size > 0) {
      const unsigned char* bytes = nullptr;
      const std::size_t got = limits::nextContents(
          reader, size < format::kChunkBytes ? static_cast<std::size_t>(size) : format::kChunkBytes, &bytes);
      DWORD written = 0;
      if (got == 0 || !WriteFile(out, bytes, static_cast<DWORD>(got), &written, nullptr)) return 1;
      size -= got;
    }
    CloseHandle(out);
    ++files;
  }
  if (!ended) return 1;
  std::printf("write=%.3f files=%zu\n", limits::secondsSince(start), files);
  return 0;
}
