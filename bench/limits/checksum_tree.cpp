// ormix-limit-crc TREE LIST: the floor under a warm start that decodes
// nothing. Checksums every file named in LIST (UTF-8, one name relative to
// TREE per line, '\' or '/' between parts) by plain reads in 1 MiB pieces,
// and nothing else: the process start plus this is the least any start that
// checks every byte in place can cost. The list is read first, as a
// launcher reads its record tables. Prints "crc=S files=N bytes=B"; exits 3
// when a file cannot be opened or read.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/limits/bare_reader.h"
#include "bench/limits/read_checksum.h"
#include "bench/limits/tree_list.h"

int wmain(int argc, wchar_t** argv) {
  const std::int64_t start = limits::stamp();
  std::vector<std::wstring> paths;
  if (const int refused = limits::readToolList(argc, argv, 3, 3, "ormix-limit-crc TREE LIST", &paths)) {
    return refused;
  }
  std::uint64_t total = 0;
  std::size_t unreadable = 0;
  const std::wstring root = argv[1];
  for (const std::wstring& name : paths) {
    std::uint64_t bytes = 0;
    if (limits::checksumByReads(root + L"\\" + name, &bytes) == 0) ++unreadable;
    total += bytes;
  }
  std::printf("crc=%.3f files=%zu bytes=%llu\n", limits::secondsSince(start), paths.size(),
              static_cast<unsigned long long>(total));
  return unreadable == 0 ? 0 : 3;
}
