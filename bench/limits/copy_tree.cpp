// ormix-limit-copy TREE LIST OUT [THREADS]: the write side of a cold start alone.
// Copies every file named in LIST (as for ormix-limit-crc) from TREE to
// OUT\name by 1 MiB reads and writes, making each new directory once, with
// nothing decoded: the tree's files are in the page cache, so this is
// about what writing the tree costs. A start that decodes and writes at
// once can't be faster than the slower of this and decoding alone. With
// THREADS (default 1), that many threads copy the files, each taking the
// next file not yet taken (the folders made first, on one thread): what
// several writers could make of the same tree. Prints
// "copy=S files=N bytes=B threads=T".
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/limits/bare_reader.h"
#include "bench/limits/tree_list.h"
#include "bench/limits/tree_writer.h"

namespace {
constexpr DWORD kPieceBytes = 1 << 20;
constexpr unsigned kMostThreads = 64;

bool copyOne(const std::wstring& from, const std::wstring& to, unsigned char* piece, std::uint64_t* bytes) {
  HANDLE in = CreateFileW(from.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (in == INVALID_HANDLE_VALUE) return false;
  HANDLE out = CreateFileW(to.c_str(), GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS, 0, nullptr);
  bool ok = out != INVALID_HANDLE_VALUE;
  for (;;) {
    DWORD got = 0, written = 0;
    if (!ok || !ReadFile(in, piece, kPieceBytes, &got, nullptr)) ok = false;
    if (!ok || got == 0) break;
    ok = WriteFile(out, piece, got, &written, nullptr) && written == got;
    *bytes += got;
  }
  if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
  CloseHandle(in);
  return ok;
}

struct Copy {
  const std::vector<std::wstring>* names;
  std::wstring tree, root;
  volatile LONG next;
  volatile LONG failed;  // 0, or 1 + the index of a file that could not be copied
  std::uint64_t bytes[kMostThreads];
};
struct Worker {
  Copy* copy;
  unsigned index;
};

DWORD WINAPI copyFiles(void* context) {
  const Worker& w = *static_cast<Worker*>(context);
  Copy& c = *w.copy;
  std::vector<unsigned char> piece(kPieceBytes);
  for (;;) {
    const LONG i = InterlockedIncrement(&c.next) - 1;
    if (i >= static_cast<LONG>(c.names->size()) || c.failed != 0) return 0;
    const std::wstring& name = (*c.names)[i];
    if (!copyOne(c.tree + L"\\" + name, c.root + L"\\" + name, piece.data(), &c.bytes[w.index])) {
      InterlockedCompareExchange(&c.failed, i + 1, 0);
      return 0;
    }
  }
}
}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::int64_t start = limits::stamp();
  std::vector<std::wstring> names;
  if (const int refused = limits::readToolList(argc, argv, 4, 5, "ormix-limit-copy TREE LIST OUT [THREADS]", &names)) {
    return refused;
  }
  const unsigned threads = argc == 5 ? static_cast<unsigned>(_wtoi(argv[4])) : 1;
  if (threads < 1 || threads > kMostThreads) {
    std::fprintf(stderr, "THREADS must be 1 to %u\n", kMostThreads);
    return 64;
  }
  const std::wstring tree = argv[1], root = argv[3];
  CreateDirectoryW(root.c_str(), nullptr);
  for (const std::wstring& name : names) {
    const std::wstring to = root + L"\\" + name;
    const std::size_t slash = to.find_last_of(L'\\');
    if (slash > root.size()) limits::makeDirectories(root, to.substr(0, slash));
  }
  static Copy copy;
  copy.names = &names;
  copy.tree = tree;
  copy.root = root;
  Worker workers[kMostThreads];
  HANDLE handles[kMostThreads];
  for (unsigned t = 0; t < threads; ++t) {
    workers[t] = Worker{&copy, t};
    handles[t] = t == 0 ? nullptr : CreateThread(nullptr, 0, copyFiles, &workers[t], 0, nullptr);
    if (t != 0 && handles[t] == nullptr) {
      std::fprintf(stderr, "cannot start thread %u\n", t);
      return 3;
    }
  }
  copyFiles(&workers[0]);
  if (threads > 1) WaitForMultipleObjects(threads - 1, handles + 1, TRUE, INFINITE);
  if (copy.failed != 0) {
    std::fprintf(stderr, "cannot copy %ls\n", names[copy.failed - 1].c_str());
    return 3;
  }
  std::uint64_t total = 0;
  for (unsigned t = 0; t < threads; ++t) total += copy.bytes[t];
  std::printf("copy=%.3f files=%zu bytes=%llu threads=%u\n", limits::secondsSince(start), names.size(),
              static_cast<unsigned long long>(total), threads);
  return 0;
}
