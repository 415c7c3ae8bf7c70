// File access for the packer through Windows' file calls (see file_io.h).
#include "packer/file_io.h"

#include <windows.h>

#include <memory>

#include "packer/path_forms.h"
#include "packer/text_forms.h"

namespace pack {

namespace {

// What GetFileType says a handle that is not a file on a disk leads to,
// for a message; nullptr for a disk file.
const char* specialKind(HANDLE f) {
  switch (GetFileType(f)) {
    case FILE_TYPE_DISK: return nullptr;
    case FILE_TYPE_PIPE: return "a pipe";
    case FILE_TYPE_CHAR: return "a character device";
    default: return "no file on a disk";
  }
}

// A file on a disk opened for reading; INVALID_HANDLE_VALUE with `error`
// set otherwise (a pipe, a device, a folder), so that nothing reads a
// stream that never ends.
HANDLE openForReading(const std::wstring& path, std::string* error) {
  HANDLE f = CreateFileW(longPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (f == INVALID_HANDLE_VALUE) {
    *error = lastSystemError();
    return f;
  }
  if (const char* kind = specialKind(f)) {
    *error = std::string("it is ") + kind + ", not a regular file";
    CloseHandle(f);
    return INVALID_HANDLE_VALUE;
  }
  return f;
}
}  // namespace

std::string systemMessage(std::uint32_t code) {
  wchar_t* text = nullptr;
  FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr,
                 code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring t = text != nullptr ? text : L"";
  if (text != nullptr) LocalFree(text);
  while (!t.empty() && (t.back() == L'\n' || t.back() == L'\r' || t.back() == L' ')) t.pop_back();
  if (t.empty()) t = L"unknown error";
  return utf8(t) + " (error " + std::to_string(code) + ")";
}

// Call it right after the failed call: a later system call, even a CloseHandle, may replace the
// thread's last error.
std::string lastSystemError() { return systemMessage(GetLastError()); }

PieceRead readFileInPieces(const std::wstring& path,
                           const std::function<bool(const unsigned char* bytes, std::size_t count)>& take,
                           std::string* error, std::uint64_t maxBytes, std::uint64_t offset) {
  HANDLE f = openForReading(path, error);
  if (f == INVALID_HANDLE_VALUE) return kPiecesUnreadable;
  LARGE_INTEGER at;
  at.QuadPart = static_cast<LONGLONG>(offset);
  if (offset != 0 && !SetFilePointerEx(f, at, nullptr, FILE_BEGIN)) {
    *error = lastSystemError();
    CloseHandle(f);
    return kPiecesUnreadable;
  }
  PieceRead result = kPiecesRead;
  // A buffer of the call's own: the archive writer reads the files of
  // several groups at once. Not filled: only what a read takes is touched.
  const std::unique_ptr<unsigned char[]> buffer(new unsigned char[kIoPieceBytes]);
  unsigned char* const piece = buffer.get();
  for (;;) {
    DWORD got = 0;
    const DWORD ask = maxBytes < kIoPieceBytes ? static_cast<DWORD>(maxBytes) : static_cast<DWORD>(kIoPieceBytes);
    if (ask == 0) break;
    if (!ReadFile(f, piece, ask, &got, nullptr)) {
      *error = lastSystemError();
      result = kPiecesUnreadable;
      break;
    }
    if (got == 0) break;
    maxBytes -= got;
    if (!take(piece, got)) {
      result = kPiecesStopped;
      break;
    }
  }
  CloseHandle(f);
  return result;
}

bool readFilePiece(const std::wstring& path, std::uint64_t offset, std::size_t count, std::string* bytes,
                   std::string* error) {
  bytes->assign(count, '\0');
  HANDLE f = openForReading(path, error);
  if (f == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER at;
  at.QuadPart = static_cast<LONGLONG>(offset);
  DWORD got = 0;
  const bool ok = SetFilePointerEx(f, at, nullptr, FILE_BEGIN) &&
                  ReadFile(f, &(*bytes)[0], static_cast<DWORD>(count), &got, nullptr);
  if (!ok) *error = lastSystemError();
  CloseHandle(f);
  bytes->resize(ok ? got : 0);
  return ok;
}

bool createOutput(const std::wstring& path, OutputFile* file, std::string* error, OutputKind) {
  HANDLE f =
      CreateFileW(longPath(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) {
    *error = lastSystemError();
    file->handle = nullptr;
    return false;
  }
  file->handle = f;
  return true;
}

bool writeOutput(OutputFile& file, const void* bytes, std::size_t count, std::string* error) {
  const char* p = static_cast<const char*>(bytes);
  std::size_t done = 0;
  while (done < count) {
    const std::size_t left = count - done;
    // WriteFile takes a 32-bit count, so a large buffer has to go out in pieces that fit a DWORD.
    const DWORD n = left < kIoPieceBytes ? static_cast<DWORD>(left) : static_cast<DWORD>(kIoPieceBytes);
    DWORD written = 0;
    // A write cut short (Wine's answer when the disk fills up) is followed by
    // one more for the rest, which then fails with the system's own reason.
    if (!WriteFile(file.handle, p + done, n, &written, nullptr) || written == 0) {
      *error = lastSystemError();
      return false;
    }
    // Moves on by what was really written, so a short write is continued at the right byte.
    done += written;
  }
  return true;
}

bool closeOutput(OutputFile& file, std::string* error) {
  if (file.handle == nullptr) return true;
  // The handle is cleared below even when the close fails, so a second call does nothing and
  // returns true.
  const bool ok = CloseHandle(file.handle) != 0;
  if (!ok) *error = lastSystemError();
  file.handle = nullptr;
  return ok;
}

bool mapWholeFile(const std::wstring& path, MappedFile* file, std::string* error) {
  *file = MappedFile();
  HANDLE f = openForReading(path, error);
  LARGE_INTEGER size;
  if (f == INVALID_HANDLE_VALUE) return false;
  if (!GetFileSizeEx(f, &size)) {
    *error = lastSystemError();
    CloseHandle(f);
    return false;
  }
  file->handle = f;
  file->size = static_cast<std::uint64_t>(size.QuadPart);
  if (file->size == 0) return true;
  HANDLE mapping = CreateFileMappingW(f, nullptr, PAGE_READONLY, 0, 0, nullptr);
  const void* view = mapping != nullptr ? MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0) : nullptr;
  if (view == nullptr) {
    *error = lastSystemError();
    if (mapping != nullptr) CloseHandle(mapping);
    unmapFile(file);
    return false;
  }
  file->mapping = mapping;
  file->bytes = static_cast<const unsigned char*>(view);
  return true;
}

// Each member is tested on its own, so this also releases a half-filled MappedFile, and the reset
// at the end makes a second call harmless.
void unmapFile(MappedFile* file) {
  if (file->bytes != nullptr) UnmapViewOfFile(file->bytes);
  if (file->mapping != nullptr) CloseHandle(file->mapping);
  if (file->handle != nullptr) CloseHandle(file->handle);
  *file = MappedFile();
}

// Stays in the target's folder, so replaceFile can rename within one volume. The process id keeps
// packers running side by side apart: "out.exe" in process 4312 gives "out.exe.4312.partial".
std::wstring temporaryPathFor(const std::wstring& path) {
  return path + L"." + std::to_wstring(GetCurrentProcessId()) + L".partial";
}

bool replaceFile(const std::wstring& from, const std::wstring& to, std::string* error) {
  // Without MOVEFILE_COPY_ALLOWED a move to another volume fails instead of turning into a copy.
  // WRITE_THROUGH makes the call wait until the move has reached the disk.
  if (MoveFileExW(longPath(from).c_str(), longPath(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return true;
  }
  *error = lastSystemError();
  return false;
}

void giveProgramMode(const std::wstring&) {}  // Windows has no modes

void removeFile(const std::wstring& path) { DeleteFileW(longPath(path).c_str()); }

bool fileIdentity(const std::wstring& path, FileIdentity* identity) {
  HANDLE f = CreateFileW(longPath(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  const bool ok = GetFileInformationByHandle(f, &info) != 0;
  CloseHandle(f);
  if (!ok) return false;
  identity->volume = info.dwVolumeSerialNumber;
  identity->index = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return true;
}

bool isDirectory(const std::wstring& path) {
  const DWORD a = GetFileAttributesW(longPath(path).c_str());
  // INVALID_FILE_ATTRIBUTES has all bits set, so without the first test a missing path would pass
  // as a folder.
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool isReadOnly(const std::wstring& path) {
  const DWORD a = GetFileAttributesW(longPath(path).c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_READONLY);
}

bool listFolder(const std::wstring& path, std::vector<FolderEntry>* entries, std::string* error) {
  entries->clear();
  WIN32_FIND_DATAW found;
  // FindExInfoBasic leaves out the 8.3 names, which aren't used here.
  HANDLE h = FindFirstFileExW((longPath(path) + L"\\*").c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                              nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_NO_MORE_FILES) return true;  // empty
    *error = systemMessage(code);
    return false;
  }
  do {
    FolderEntry e;
    e.name = found.cFileName;
    // `continue` in a do-while goes to the condition, so the next entry is still fetched.
    if (e.name == L"." || e.name == L"..") continue;
    e.isFolder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    e.size = (static_cast<std::uint64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
    entries->push_back(std::move(e));
  } while (FindNextFileW(h, &found));
  // FindNextFileW returns false both at the end and on an error; only the last error tells them
  // apart, and it must be read before FindClose.
  const bool ok = GetLastError() == ERROR_NO_MORE_FILES;
  if (!ok) *error = lastSystemError();
  FindClose(h);
  return ok;
}

namespace {
bool makeFolder(const std::wstring& path) {
  if (CreateDirectoryW(longPath(path).c_str(), nullptr)) return true;
  // The name may already be taken by a file, which is why the existing entry must also be a
  // folder.
  return GetLastError() == ERROR_ALREADY_EXISTS && isDirectory(path);
}
}  // namespace

bool makeFolders(const std::wstring& path) {
  // Past the drive ("C:\"): the folders on the way may exist already.
  for (std::size_t i = path.find(L'\\', 3); i != std::wstring::npos; i = path.find(L'\\', i + 1)) {
    // For "C:\a\b\c" the search from index 3 makes "C:\a" and "C:\a\b"; the call after the loop
    // makes the full path. Results on the way are ignored, because a missing parent makes that
    // last call fail.
    makeFolder(path.substr(0, i));
  }
  return makeFolder(path);
}

}  // namespace pack
