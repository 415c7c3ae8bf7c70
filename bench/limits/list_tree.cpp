// ormix-limit-list TREE LIST [INDEX]: the floor under a warm start that
// trusts stamps. Reads LIST (as ormix-limit-crc does, as a launcher reads
// its index), then lists each folder that holds a file of it once, by
// GetFileInformationByHandleEx(FileIdBothDirectoryInfo) on the folder's
// handle, the way the launcher's stamp check lists them (size, times and
// file id of every entry), and opens no file. With INDEX, it then also
// does what a start that writes the extraction directory's index adds: a
// file of the index's size for those names, written under a temporary
// name, flushed, closed and renamed to INDEX. Prints "list=S files=N
// folders=F entries=E"; exits 3 when a folder can't be listed.
#include <windows.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "bench/limits/bare_reader.h"
#include "bench/limits/tree_list.h"
#include "format/dir_index.h"

namespace {
constexpr std::size_t kListingBytes = 64 << 10;
alignas(8) unsigned char gListing[kListingBytes];

// The entries of one folder; false when it can't be opened.
bool listFolder(const std::wstring& path, std::size_t* entries) {
  HANDLE folder = CreateFileW(path.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (folder == INVALID_HANDLE_VALUE) return false;
  FILE_INFO_BY_HANDLE_CLASS kind = FileIdBothDirectoryRestartInfo;
  std::uint64_t touched = 0;  // so that the listing's fields are read, as the launcher reads them
  while (GetFileInformationByHandleEx(folder, kind, gListing, kListingBytes)) {
    kind = FileIdBothDirectoryInfo;
    for (std::size_t at = 0;;) {
      const auto* e = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(gListing + at);
      touched += static_cast<std::uint64_t>(e->EndOfFile.QuadPart ^ e->LastWriteTime.QuadPart ^ e->ChangeTime.QuadPart ^
                                            e->FileId.QuadPart);
      ++*entries;
      if (e->NextEntryOffset == 0) break;
      at += e->NextEntryOffset;
    }
  }
  CloseHandle(folder);
  return touched != 1;  // never false in practice; keeps the reads
}

bool writeIndexLike(const std::wstring& index, const std::vector<std::wstring>& names) {
  std::size_t bytes = format::kIndexFixedBytes + format::kIndexChecksumBytes;
  for (const std::wstring& n : names) bytes += format::indexEntryBytes(n.size());
  const std::string data(bytes, 'i');
  const std::wstring temporary = index + L".new";
  HANDLE f = CreateFileW(temporary.c_str(), GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  bool ok = WriteFile(f, data.data(), static_cast<DWORD>(data.size()), &written, nullptr) && written == data.size();
  ok = FlushFileBuffers(f) && ok;
  ok = CloseHandle(f) && ok;
  return ok && MoveFileExW(temporary.c_str(), index.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}
}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::int64_t start = limits::stamp();
  std::vector<std::wstring> names;
  if (const int refused = limits::readToolList(argc, argv, 3, 4, "ormix-limit-list TREE LIST [INDEX]", &names)) {
    return refused;
  }
  std::set<std::wstring> folders;
  for (const std::wstring& n : names) {
    const std::size_t cut = n.find_last_of(L'\\');
    folders.insert(cut == std::wstring::npos ? std::wstring() : n.substr(0, cut));
  }
  const std::wstring root = argv[1];
  std::size_t entries = 0, unlisted = 0;
  for (const std::wstring& f : folders) {
    if (!listFolder(f.empty() ? root : root + L"\\" + f, &entries)) ++unlisted;
  }
  if (argc == 4 && !writeIndexLike(argv[3], names)) {
    std::fprintf(stderr, "cannot write %ls\n", argv[3]);
    return 1;
  }
  std::printf("list=%.3f files=%zu folders=%zu entries=%zu\n", limits::secondsSince(start), names.size(),
              folders.size(), entries);
  return unlisted == 0 ? 0 : 3;
}
