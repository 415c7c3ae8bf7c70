// ormix-bench-checksum TREE [ROUNDS]: times ways of checksumming every file
// of an extracted tree, to see what the launcher's reuse check could gain.
// The reuse check maps one read-only view per file and checksums it in
// place; the other ways keep that view and only ask the system for its pages
// differently, beside plain reads as the floor. For each way it prints the
// median wall time and CPU time (user + kernel) over ROUNDS (default 5),
// the ways taking turns within each round.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "format/attached_format.h"

namespace {

constexpr DWORD kReadBytes = 1 << 20;         // plain reads, as in the read limit
constexpr std::size_t kSliceBytes = 8 << 20;  // slices of the "slices" way
unsigned char gReadBuffer[kReadBytes];

// PrefetchVirtualMemory exists from Windows 8 on: looked up at run time.
using PrefetchFunction = BOOL(WINAPI*)(HANDLE, ULONG_PTR, PWIN32_MEMORY_RANGE_ENTRY, ULONG);
PrefetchFunction gPrefetch;

enum Way { kReads, kView, kViewPrefetched, kSlicesPrefetched, kViewLocked, kWays };
const char* const kWayNames[kWays] = {"plain reads, 1 MiB pieces", "one view, one crc32 call",
                                      "one view, prefetched whole", "one view, 8 MiB slices each prefetched",
                                      "one view, VirtualLock'ed"};

void prefetch(const unsigned char* p, std::size_t n) {
  WIN32_MEMORY_RANGE_ENTRY range = {const_cast<unsigned char*>(p), n};
  gPrefetch(GetCurrentProcess(), 1, &range, 0);
}

std::uint32_t checksumView(Way way, const unsigned char* view, std::size_t size) {
  switch (way) {
    case kViewPrefetched: prefetch(view, size); return format::checksumOf(view, size);
    case kSlicesPrefetched: {
      std::uint32_t crc = 0;
      for (std::size_t at = 0; at < size; at += kSliceBytes) {
        const std::size_t n = std::min(kSliceBytes, size - at);
        prefetch(view + at, n);
        crc = format::crc32Update(crc, view + at, n);
      }
      return format::storedChecksum(crc);
    }
    case kViewLocked: {
      const bool locked = VirtualLock(const_cast<unsigned char*>(view), size);
      const std::uint32_t crc = format::checksumOf(view, size);
      if (locked) VirtualUnlock(const_cast<unsigned char*>(view), size);
      return crc;
    }
    default: return format::checksumOf(view, size);
  }
}

std::uint32_t checksumFile(Way way, const std::wstring& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  std::uint32_t crc = 0;
  LARGE_INTEGER size;
  if (way == kReads) {
    DWORD got = 0;
    std::uint64_t total = 0;  // an empty file counts as unreadable, as in the launcher
    while (ReadFile(file, gReadBuffer, kReadBytes, &got, nullptr) && got > 0) {
      crc = format::crc32Update(crc, gReadBuffer, got);
      total += got;
    }
    crc = total == 0 ? 0 : format::storedChecksum(crc);
  } else if (GetFileSizeEx(file, &size) && size.QuadPart > 0) {
    HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    const void* view = mapping ? MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0) : nullptr;
    if (view != nullptr) {
      crc = checksumView(way, static_cast<const unsigned char*>(view), static_cast<std::size_t>(size.QuadPart));
      UnmapViewOfFile(view);
    }
    if (mapping) CloseHandle(mapping);
  }
  CloseHandle(file);
  return crc;
}

void collect(const std::wstring& dir, std::vector<std::wstring>* files) {
  WIN32_FIND_DATAW found;
  HANDLE h = FindFirstFileW((dir + L"\\*").c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) return;
  do {
    const std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) collect(dir + L"\\" + name, files);
    else files->push_back(dir + L"\\" + name);
  } while (FindNextFileW(h, &found));
  FindClose(h);
}

double cpuSeconds() {
  FILETIME created, exited, kernel, user;
  GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
  const auto seconds = [](FILETIME t) {
    return static_cast<double>((static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e7;
  };
  return seconds(kernel) + seconds(user);
}

double wallSeconds() {
  LARGE_INTEGER frequency, now;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&now);
  return static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: ormix-bench-checksum TREE [ROUNDS]\n");
    return 64;
  }
  const int rounds = argc > 2 ? std::max(1, _wtoi(argv[2])) : 5;
  gPrefetch = reinterpret_cast<PrefetchFunction>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "PrefetchVirtualMemory")));
  std::vector<std::wstring> files;
  collect(argv[1], &files);
  std::vector<double> wall[kWays], cpu[kWays];
  std::uint32_t reference = 0;
  for (int round = 0; round < rounds; ++round) {
    for (int w = 0; w < kWays; ++w) {
      if ((w == kViewPrefetched || w == kSlicesPrefetched) && gPrefetch == nullptr) continue;
      const double wall0 = wallSeconds(), cpu0 = cpuSeconds();
      std::uint32_t all = 0;  // the files' checksums combined, the same for every way
      for (const std::wstring& f : files) all ^= checksumFile(static_cast<Way>(w), f);
      wall[w].push_back(wallSeconds() - wall0);
      cpu[w].push_back(cpuSeconds() - cpu0);
      if (w == kReads) reference = all;
      else if (all != reference) std::fprintf(stderr, "%s: checksums differ\n", kWayNames[w]);
    }
  }
  std::printf("%zu files, medians of %d rounds%s\n", files.size(), rounds,
              gPrefetch ? "" : " (no PrefetchVirtualMemory on this system)");
  for (int w = 0; w < kWays; ++w) {
    if (wall[w].empty()) continue;
    std::printf("  %-40s wall %.3f s  cpu %.3f s\n", kWayNames[w], median(wall[w]), median(cpu[w]));
  }
  return 0;
}
