// The index's file (see index_file.h).
#include "archive/writing/index_file.h"

#include <windows.h>

#include <cstdlib>

#include "archive/writing/delete_calls.h"
#include "archive/writing/file_calls.h"
#include "base/bounded_text.h"
#include "format/dir_index.h"

namespace launcher {

namespace {
// directory + "\" + name into `out`; false when it would not fit.
bool pathOf(wchar_t* out, const wchar_t* directory, const char16_t* name) {
  std::size_t units = 0;
  while (name[units] != 0) ++units;
  const std::size_t used = wideLength(directory);
  if (used + 1 + units + 1 > kPathUnits) return false;
  copyWide(out, kPathUnits, directory);
  out[used] = L'\\';
  for (std::size_t i = 0; i <= units; ++i) out[used + 1 + i] = static_cast<wchar_t>(name[i]);
  return true;
}

// WriteFile takes at most 4 GiB at a time; an index is far smaller, but
// the pieces keep each call modest.
constexpr std::uint32_t kWritePieceBytes = 1 << 20;
}  // namespace

namespace {
bool readIndexWithin(const wchar_t* directory, std::uint64_t maxBytes, bool notLinked, unsigned char** bytes,
                     std::uint64_t* size, std::uint64_t* lastWriteTime) {
  *bytes = nullptr;
  wchar_t indexPath[kPathUnits];
  if (!pathOf(indexPath, directory, format::kIndexName)) return false;
  HANDLE file = CreateFileW(indexPath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, notLinked ? FILE_FLAG_OPEN_REPARSE_POINT : FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER length;
  FILE_BASIC_INFO basic;
  bool ok = GetFileSizeEx(file, &length) != 0 && length.QuadPart >= 0 &&
            static_cast<std::uint64_t>(length.QuadPart) <= maxBytes &&
            GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic) != 0 &&
            (!notLinked || (basic.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0);
  unsigned char* buffer = nullptr;
  const std::uint64_t want = ok ? static_cast<std::uint64_t>(length.QuadPart) : 0;
  if (ok) buffer = static_cast<unsigned char*>(std::malloc(want == 0 ? 1 : static_cast<std::size_t>(want)));
  ok = ok && buffer != nullptr;
  // A file that shrinks while it is read comes back short: not an index.
  for (std::uint64_t got = 0; ok && got < want;) {
    const std::uint64_t left = want - got;
    const DWORD piece = left < kWritePieceBytes ? static_cast<DWORD>(left) : static_cast<DWORD>(kWritePieceBytes);
    DWORD read = 0;
    ok = ReadFile(file, buffer + got, piece, &read, nullptr) != 0 && read == piece;
    got += read;
  }
  CloseHandle(file);
  if (!ok) {
    std::free(buffer);
    return false;
  }
  *bytes = buffer;
  *size = want;
  *lastWriteTime = static_cast<std::uint64_t>(basic.LastWriteTime.QuadPart);
  return true;
}
}  // namespace

bool readIndexFile(const wchar_t* directory, unsigned char** bytes, std::uint64_t* size, std::uint64_t* lastWriteTime) {
  return readIndexWithin(directory, format::kMaxIndexBytes, false, bytes, size, lastWriteTime);
}

bool readOtherIndexFile(const wchar_t* directory, std::uint64_t maxBytes, unsigned char** bytes, std::uint64_t* size,
                        std::uint64_t* lastWriteTime) {
  if (maxBytes > format::kMaxIndexBytes) maxBytes = format::kMaxIndexBytes;
  return readIndexWithin(directory, maxBytes, true, bytes, size, lastWriteTime);
}

bool writeIndexFile(CreatedObjects* created, const wchar_t* directory, const unsigned char* bytes, std::size_t size,
                    bool flush) {
  wchar_t indexPath[kPathUnits];
  wchar_t temporaryPath[kPathUnits];
  if (!pathOf(indexPath, directory, format::kIndexName) ||
      !pathOf(temporaryPath, directory, format::kIndexTemporaryName)) {
    return false;
  }
  // Made as the extraction makes its files (file_calls.h), so that an
  // elevated start protects it and refuses a link in its place.
  FileHandle file = nullptr;
  if (!openTargetFile(created, temporaryPath, &file)) return false;
  bool ok = true;
  for (std::size_t done = 0; ok && done < size;) {
    const std::size_t left = size - done;
    const std::uint32_t piece = left < kWritePieceBytes ? static_cast<std::uint32_t>(left) : kWritePieceBytes;
    ok = writeToFile(file, bytes + done, piece);
    done += piece;
  }
  // On the disk before it takes the index's name, when the caller needs the
  // old index gone for good (the launcher's file calls are the system's:
  // the handle is a HANDLE).
  ok = ok && (!flush || FlushFileBuffers(static_cast<HANDLE>(file)) != 0);
  closeFile(file);
  ok = ok && MoveFileExW(temporaryPath, indexPath, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
  if (!ok) DeleteFileW(temporaryPath);
  return ok;
}

bool removeIndexFile(const wchar_t* directory, wchar_t* indexPath) {
  if (!pathOf(indexPath, directory, format::kIndexName)) return false;
  HANDLE file = CreateFileW(indexPath, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
  }
  const bool marked = markForDeletion(file);
  CloseHandle(file);
  return marked;
}

void removeIndexTemporary(const wchar_t* directory) {
  wchar_t temporaryPath[kPathUnits];
  if (pathOf(temporaryPath, directory, format::kIndexTemporaryName)) DeleteFileW(temporaryPath);
}

}  // namespace launcher
