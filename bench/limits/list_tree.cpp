// ormix-limit-list TREE LIST [INDEX] [--run CHILD]: the floor under a warm
// start that trusts stamps. Reads LIST (as ormix-limit-crc does, as a
// launcher reads its index), then lists each folder that holds a file of it
// once, by GetFileInformationByHandleEx(FileIdBothDirectoryInfo) on the
// folder's handle, the way the launcher's stamp check lists them (size,
// times and file id of every entry), and opens no file. With INDEX, it then
// also does what a start that writes the extraction directory's index adds:
// a file of the index's size for those names, written under a temporary
// name, flushed, closed and renamed to INDEX. With --run, it then starts
// CHILD as the launcher starts its application (its standard handles
// inherited, no other flags) and waits for it: a launcher must start its
// child, and that start alone costs about what the whole floor costs
// without it, so only a floor that pays it too says what the launcher adds
// of its own. Prints "list=S files=N folders=F entries=E" (S the listing's
// seconds, before the child); exits 3 when a folder can't be listed, else
// with the child's exit code, or 0 without one.
#include <windows.h>

#include <cstdio>
#include <cwchar>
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

// Starts `child` with this process's standard handles, as the launcher
// starts its application, and waits for it; its exit code, or 1 when it
// can't be started.
DWORD runChild(const wchar_t* child) {
  STARTUPINFOW startup;
  ZeroMemory(&startup, sizeof startup);
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  std::wstring line = L"\"" + std::wstring(child) + L"\"";
  PROCESS_INFORMATION process;
  ZeroMemory(&process, sizeof process);
  if (!CreateProcessW(child, &line[0], nullptr, nullptr, TRUE, NORMAL_PRIORITY_CLASS, nullptr, nullptr, &startup,
                      &process)) {
    std::fprintf(stderr, "cannot start %ls: error %lu\n", child, GetLastError());
    return 1;
  }
  CloseHandle(process.hThread);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 1;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hProcess);
  return code;
}
}  // namespace

int wmain(int argc, wchar_t** argv) {
  const wchar_t* child = nullptr;
  if (argc >= 5 && std::wcscmp(argv[argc - 2], L"--run") == 0) {
    child = argv[argc - 1];
    argc -= 2;
  }
  const std::int64_t start = limits::stamp();
  std::vector<std::wstring> names;
  if (const int refused =
          limits::readToolList(argc, argv, 3, 4, "ormix-limit-list TREE LIST [INDEX] [--run CHILD]", &names)) {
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
  std::fflush(stdout);
  if (unlisted != 0) return 3;
  return child == nullptr ? 0 : static_cast<int>(runChild(child));
}
