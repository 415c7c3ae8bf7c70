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
#include "format/attached_format.h"

namespace {
constexpr std::size_t kLineBytes = 4 * 1024;  // longest list line, NUL included

bool readList(const wchar_t* path, const std::wstring& root, std::vector<std::wstring>* paths) {
  FILE* list = _wfopen(path, L"rb");
  if (list == nullptr) return false;
  char line[kLineBytes];
  while (std::fgets(line, sizeof line, list) != nullptr) {
    std::string name(line);
    while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
    if (name.empty()) continue;
    std::u16string wide = format::utf16FromUtf8(name);
    for (char16_t& c : wide) {
      if (c == u'/') c = u'\\';
    }
    paths->push_back(root + L"\\" + std::wstring(wide.begin(), wide.end()));
  }
  std::fclose(list);
  return !paths->empty();
}
}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: ormix-limit-crc TREE LIST\n");
    return 64;
  }
  const std::int64_t start = limits::stamp();
  std::vector<std::wstring> paths;
  if (!readList(argv[2], argv[1], &paths)) {
    std::fprintf(stderr, "cannot read the list %ls\n", argv[2]);
    return 1;
  }
  std::uint64_t total = 0;
  std::size_t unreadable = 0;
  for (const std::wstring& p : paths) {
    std::uint64_t bytes = 0;
    if (limits::checksumByReads(p, &bytes) == 0) ++unreadable;
    total += bytes;
  }
  std::printf("crc=%.3f files=%zu bytes=%llu\n", limits::secondsSince(start), paths.size(),
              static_cast<unsigned long long>(total));
  return unreadable == 0 ? 0 : 3;
}
