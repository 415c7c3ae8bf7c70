// ormix-limit-read LAUNCHER TREE: the floor under a warm start that decodes
// everything (a launcher that cannot step over frames). Decodes the
// launcher's attached data to nowhere (only the record headers are looked
// at), then checksums every file of the extracted tree TREE by plain reads
// in 1 MiB pieces. Prints "decode=S crc=S files=N mismatches=N"; exits 3
// when a file is missing or differs from its record.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/limits/bare_reader.h"
#include "bench/limits/read_checksum.h"
#include "format/attached_format.h"

namespace {
struct Entry {
  std::wstring path;
  std::uint32_t checksum;
};
}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: ormix-limit-read LAUNCHER TREE\n");
    return 64;
  }
  const std::int64_t start = limits::stamp();
  limits::BareReader reader;
  if (!limits::openReader(reader, argv[1])) return 1;

  std::vector<Entry> entries;
  const std::wstring root = std::wstring(argv[2]) + L"\\";
  std::u16string name;
  std::uint64_t size = 0;
  std::uint32_t checksum = 0;
  bool ended = false;
  while (limits::nextRecord(reader, &name, &size, &checksum, &ended)) {
    entries.push_back({root + std::wstring(name.begin(), name.end()), checksum});
    while (size > 0) {
      const unsigned char* bytes = nullptr;
      const std::size_t got = limits::nextContents(
          reader, size < format::kOutputBytes ? static_cast<std::size_t>(size) : format::kOutputBytes, &bytes);
      if (got == 0) return 1;
      size -= got;
    }
  }
  if (!ended) return 1;
  const double decodeSeconds = limits::secondsSince(start);

  const std::int64_t crcStart = limits::stamp();
  std::size_t mismatches = 0;
  for (const Entry& e : entries) {
    if (limits::checksumByReads(e.path) != e.checksum) ++mismatches;
  }
  const double crcSeconds = limits::secondsSince(crcStart);
  std::printf("decode=%.3f crc=%.3f files=%zu mismatches=%zu\n", decodeSeconds, crcSeconds, entries.size(), mismatches);
  return mismatches == 0 ? 0 : 3;
}
