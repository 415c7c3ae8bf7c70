// The checking child: the first record of the reliability payloads. At start
// it reads every file that its manifest names, relative to its own
// directory (the extraction directory, since it is the archive's first
// file), its own image included, and compares each with the size and CRC-32
// that the manifest gives. It tells a child that runs on a complete,
// correct tree from one that started while a file it depends on was still
// being written.
//   CHECK_MANIFEST=<file>  lines "<crc32 hex> <size> <name>" (name UTF-8,
//                          backslash-separated, relative); without it
//                          nothing is checked
//   CHECK_EXIT=<n>         exit code when every file matches (default 0)
//   CHECK_LINGER_MS=<n>    runs this long after its check (so that its
//                          launcher's tidy-up of old versions has time)
// A mismatch prints "checking-child: mismatch <name> ..." on standard error
// and ends with kMismatchExit.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "format/attached_format.h"

namespace {

constexpr UINT kMismatchExit = 77;
constexpr DWORD kEnvUnits = 32768;
constexpr DWORD kModuleUnits = 32768;
constexpr DWORD kReadBytes = 1 << 16;

std::wstring env(const wchar_t* name) {
  static wchar_t buffer[kEnvUnits];
  const DWORD n = GetEnvironmentVariableW(name, buffer, kEnvUnits);
  return n > 0 && n < kEnvUnits ? std::wstring(buffer, n) : std::wstring();
}

std::wstring widen(const std::string& utf8) {
  if (utf8.empty()) return std::wstring();
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring w(n, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &w[0], n);
  return w;
}

// Reads the whole file with plain reads (sharing everything, so that the
// check itself never stands in a launcher's way). False when it can't be opened.
bool checksumFile(const std::wstring& path, std::uint32_t* crc, std::uint64_t* size) {
  HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  static unsigned char buffer[kReadBytes];
  std::uint32_t running = 0;
  std::uint64_t total = 0;
  DWORD got = 0;
  while (ReadFile(f, buffer, kReadBytes, &got, nullptr) && got > 0) {
    running = format::crc32Update(running, buffer, got);
    total += got;
  }
  CloseHandle(f);
  *crc = format::storedChecksum(running);
  *size = total;
  return true;
}

std::string readAll(const std::wstring& path) {
  std::string data;
  HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return data;
  static char buffer[kReadBytes];
  DWORD got = 0;
  while (ReadFile(f, buffer, kReadBytes, &got, nullptr) && got > 0) data.append(buffer, got);
  CloseHandle(f);
  return data;
}

}  // namespace

int wmain() {
  static wchar_t module[kModuleUnits];
  GetModuleFileNameW(nullptr, module, kModuleUnits);
  std::wstring root(module);
  root.resize(root.find_last_of(L'\\'));

  const std::wstring manifestPath = env(L"CHECK_MANIFEST");
  int mismatches = 0;
  if (!manifestPath.empty()) {
    const std::string manifest = readAll(manifestPath);
    std::size_t at = 0;
    while (at < manifest.size()) {
      std::size_t end = manifest.find('\n', at);
      if (end == std::string::npos) end = manifest.size();
      const std::string line = manifest.substr(at, end - at);
      at = end + 1;
      unsigned long expectedCrc = 0;
      unsigned long long expectedSize = 0;
      int nameAt = 0;
      if (std::sscanf(line.c_str(), "%lx %llu %n", &expectedCrc, &expectedSize, &nameAt) != 2) continue;
      const std::string name = line.substr(static_cast<std::size_t>(nameAt));
      std::uint32_t crc = 0;
      std::uint64_t size = 0;
      if (!checksumFile(root + L"\\" + widen(name), &crc, &size)) {
        std::fprintf(stderr, "checking-child: mismatch %s (can't open: error %lu)\n", name.c_str(), GetLastError());
        ++mismatches;
      } else if (crc != expectedCrc || size != expectedSize) {
        std::fprintf(stderr, "checking-child: mismatch %s (size %llu of %llu)\n", name.c_str(),
                     static_cast<unsigned long long>(size), expectedSize);
        ++mismatches;
      }
    }
  }
  std::fflush(stderr);
  const std::wstring linger = env(L"CHECK_LINGER_MS");
  if (!linger.empty()) Sleep(static_cast<DWORD>(std::wcstoul(linger.c_str(), nullptr, 10)));
  if (mismatches != 0) ExitProcess(kMismatchExit);
  const std::wstring code = env(L"CHECK_EXIT");
  ExitProcess(static_cast<UINT>(code.empty() ? 0 : std::wcstoul(code.c_str(), nullptr, 0)));
}
