// Writing decoded records into a folder (see tree_writer.h).
#include "bench/limits/tree_writer.h"

#include <windows.h>

#include <cstdio>

#include "format/attached_format.h"

namespace limits {

// Turns the reader's records into files: writeRecords takes a record's header, has its parent
// directories made, then drains its contents before asking for the next header. makeDirectories
// works from the top down because CreateDirectoryW makes one level at a time: with root C:\o and
// dir C:\o\a\b it makes C:\o\a, then C:\o\a\b. Its failures are ignored, so an existing directory
// does no harm and a missing one shows when the file cannot be created.
void makeDirectories(const std::wstring& root, const std::wstring& dir) {
  static std::wstring last;
  if (dir == last) return;
  last = dir;
  for (std::size_t at = root.size() + 1; at <= dir.size(); ++at) {
    if (at == dir.size() || dir[at] == L'\\') CreateDirectoryW(dir.substr(0, at).c_str(), nullptr);
  }
}

bool writeRecords(BareReader& r, const std::wstring& root, std::size_t* files, bool* ended) {
  CreateDirectoryW(root.c_str(), nullptr);
  std::u16string name;
  std::uint64_t size = 0;
  std::uint32_t checksum = 0;
  *files = 0;
  while (nextRecord(r, &name, &size, &checksum, ended)) {
    const std::wstring path = root + L"\\" + std::wstring(name.begin(), name.end());
    const std::size_t slash = path.find_last_of(L'\\');
    // A last backslash at root.size() is the separator added above, so the file lies directly in
    // the root.
    if (slash > root.size()) makeDirectories(root, path.substr(0, slash));
    HANDLE out = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (out == INVALID_HANDLE_VALUE) {
      std::fprintf(stderr, "cannot create %ls (error %lu)\n", path.c_str(), GetLastError());
      return false;
    }
    // An empty record skips this loop and still leaves an empty file.
    while (size > 0) {
      const unsigned char* bytes = nullptr;
      const std::size_t got =
          nextContents(r, size < format::kChunkBytes ? static_cast<std::size_t>(size) : format::kChunkBytes, &bytes);
      DWORD written = 0;
      if (got == 0 || !WriteFile(out, bytes, static_cast<DWORD>(got), &written, nullptr)) {
        CloseHandle(out);
        return false;
      }
      size -= got;
    }
    CloseHandle(out);
    ++*files;
  }
  // A reader that stopped inside a record (a name begun, fields or
  // contents cut) did not end at a record boundary.
  return *ended || (name.empty() && r.in.pos >= r.in.size);
}

}  // namespace limits
