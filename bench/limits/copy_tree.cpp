// ormix-limit-copy TREE LIST OUT: the write side of a cold start alone.
// Copies every file named in LIST (as for ormix-limit-crc) from TREE to
// OUT\name by 1 MiB reads and writes, making each new directory once, with
// nothing decoded: the tree's files are in the page cache, so this is
// about what writing the tree costs. A start that decodes and writes at
// once can't be faster than the slower of this and decoding alone. Prints
// "copy=S files=N bytes=B".
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/limits/bare_reader.h"
#include "bench/limits/tree_list.h"
#include "bench/limits/tree_writer.h"

namespace {
constexpr DWORD kPieceBytes = 1 << 20;
unsigned char gPiece[kPieceBytes];

bool copyOne(const std::wstring& from, const std::wstring& to, std::uint64_t* bytes) {
  HANDLE in = CreateFileW(from.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (in == INVALID_HANDLE_VALUE) return false;
  HANDLE out = CreateFileW(to.c_str(), GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS, 0, nullptr);
  bool ok = out != INVALID_HANDLE_VALUE;
  for (;;) {
    DWORD got = 0, written = 0;
    if (!ok || !ReadFile(in, gPiece, kPieceBytes, &got, nullptr)) ok = false;
    if (!ok || got == 0) break;
    ok = WriteFile(out, gPiece, got, &written, nullptr) && written == got;
    *bytes += got;
  }
  if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
  CloseHandle(in);
  return ok;
}
}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::int64_t start = limits::stamp();
  std::vector<std::wstring> names;
  if (const int refused = limits::readToolList(argc, argv, 4, 4, "ormix-limit-copy TREE LIST OUT", &names)) {
    return refused;
  }
  const std::wstring tree = argv[1], root = argv[3];
  CreateDirectoryW(root.c_str(), nullptr);
  std::uint64_t total = 0;
  for (const std::wstring& name : names) {
    const std::wstring to = root + L"\\" + name;
    const std::size_t slash = to.find_last_of(L'\\');
    if (slash > root.size()) limits::makeDirectories(root, to.substr(0, slash));
    if (!copyOne(tree + L"\\" + name, to, &total)) {
      std::fprintf(stderr, "cannot copy %ls (error %lu)\n", name.c_str(), GetLastError());
      return 3;
    }
  }
  std::printf("copy=%.3f files=%zu bytes=%llu\n", limits::secondsSince(start), names.size(),
              static_cast<unsigned long long>(total));
  return 0;
}
