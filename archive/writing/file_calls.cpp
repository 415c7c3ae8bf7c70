// The extraction's file calls on the system (see file_calls.h).
#include "archive/writing/file_calls.h"

#include <windows.h>

#include "archive/writing/protected_descriptor.h"

namespace launcher {
namespace {

// Whether the file open as `file` has names besides the one it was opened
// by. A file whose links can't be told is taken as having none, as every
// file had before links were made.
bool hasOtherLinks(HANDLE file) {
  BY_HANDLE_FILE_INFORMATION info;
  return GetFileInformationByHandle(file, &info) != 0 && info.nNumberOfLinks > 1;
}

}  // namespace

bool openTargetFile(CreatedObjects* created, const wchar_t* path, FileHandle* opened) {
  SECURITY_ATTRIBUTES* const attributes = createdObjectAttributes(created);
  const DWORD flags = attributes != nullptr ? FILE_FLAG_OPEN_REPARSE_POINT : 0;
  // Reading the attributes back needs a right that GENERIC_WRITE lacks; it
  // takes no part in sharing.
  const DWORD access = GENERIC_WRITE | (attributes != nullptr ? FILE_READ_ATTRIBUTES : 0);
  // Opened first without emptying it: a file with other names (a hard
  // link another version's folder holds) emptied in place would change
  // under all of them, so this name is removed instead and the file made
  // anew under it. A file found with no other name is opened again
  // emptied, as a new one is made, so that each is written as before; a
  // new file costs no second call.
  HANDLE file = CreateFileW(path, access, FILE_SHARE_WRITE, attributes, OPEN_ALWAYS, flags, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    const bool linked = hasOtherLinks(file);
    CloseHandle(file);
    if (linked && !DeleteFileW(path)) return false;
    file = CreateFileW(path, access, FILE_SHARE_WRITE, attributes, CREATE_ALWAYS, flags, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
  }
  if (attributes != nullptr) {
    // Opened without following: a link found there (only an administrator
    // could have left one in a guarded folder) is not written through; it
    // is refused.
    FILE_ATTRIBUTE_TAG_INFO tag;
    if (!GetFileInformationByHandleEx(file, FileAttributeTagInfo, &tag, sizeof tag) ||
        (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      CloseHandle(file);
      SetLastError(ERROR_CANT_ACCESS_FILE);
      return false;
    }
  }
  *opened = file;
  return true;
}

bool writeToFile(FileHandle file, const unsigned char* bytes, std::uint32_t count) {
  DWORD written = 0;
  return WriteFile(file, bytes, count, &written, nullptr) != 0;
}

void closeFile(FileHandle file) { CloseHandle(file); }

bool openExistingFile(const wchar_t* path, FileHandle* opened, bool* folderMissing) {
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    *folderMissing = GetLastError() == ERROR_PATH_NOT_FOUND;
    return false;
  }
  *opened = file;
  return true;
}

bool fileSize(FileHandle file, std::uint64_t* bytes) {
  LARGE_INTEGER size;
  if (GetFileSizeEx(file, &size) == 0) return false;
  *bytes = static_cast<std::uint64_t>(size.QuadPart);
  return true;
}

bool readFromFile(FileHandle file, unsigned char* into, std::uint32_t want, std::uint32_t* got) {
  DWORD read = 0;
  if (!ReadFile(file, into, want, &read, nullptr)) return false;
  *got = read;
  return true;
}

}  // namespace launcher
