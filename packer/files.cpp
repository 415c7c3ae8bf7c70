// File access for the packer (see files.h).
#include "packer/files.h"

#include "format/attached_format.h"

namespace pack {

namespace {
// Pieces in which whole files are read and written.
constexpr DWORD kIoPieceBytes = 1 << 20;
// Paths below this length work everywhere without the long form (a folder
// path must leave room for an 8.3 file name: MAX_PATH - 12).
constexpr std::size_t kShortPathUnits = MAX_PATH - 12;

HANDLE openForReading(const std::wstring& path) {
  // Sharing read, write and delete lets the open succeed while another process has the file open
  // for writing, as long as that process shares reading.
  return CreateFileW(longPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     nullptr,
                     OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
}
}  // namespace

std::string systemMessage(DWORD code) {
  wchar_t* text = nullptr;
  // With ALLOCATE_BUFFER the system allocates the text and stores its address through the buffer
  // argument, hence the cast of a pointer to a pointer. IGNORE_INSERTS leaves placeholders such as
  // %1 as they are, since no arguments are passed for them.
  FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS |
                     FORMAT_MESSAGE_ALLOCATE_BUFFER,
                 nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  // `text` is still null when the system has no message for the code. The copy is made before
  // LocalFree releases the buffer.
  std::wstring t = text != nullptr ? text : L"";
  if (text != nullptr) LocalFree(text);
  while (!t.empty() && (t.back() == L'\n' || t.back() == L'\r' || t.back() == L' ')) t.pop_back();
  if (t.empty()) t = L"unknown error";
  return utf8(t) + " (error " + std::to_string(code) + ")";
}

std::wstring fullPath(const std::wstring& path) {
  if (path.empty()) return std::wstring();
  // Asked with no buffer, the call returns the size needed including the terminating null; the
  // second call returns the length without it. For "C:\a" that is 5, then 4.
  const DWORD need = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (need == 0) return std::wstring();
  std::wstring full(need, L'\0');
  const DWORD got = GetFullPathNameW(path.c_str(), need, &full[0], nullptr);
  // A result not below `need` means the path no longer fits, which can happen if the current
  // directory changed between the two calls. It is treated as a refusal.
  if (got == 0 || got >= need) return std::wstring();
  full.resize(got);
  return full;
}

std::wstring longPath(const std::wstring& path) {
  if (path.rfind(L"\\\\?\\", 0) == 0) return path;
  // The "\\?\" form switches off the system's own clean-up of "/", "." and "..", so the path must
  // be made absolute and normalized before the prefix goes on.
  const std::wstring full = fullPath(path);
  // A path the system refuses is handed back unchanged, which leaves it to the caller's own system
  // call to fail and give the reason.
  if (full.empty()) return path;
  // Short paths stay as they are: not every call takes the long form.
  if (full.size() < kShortPathUnits) return full;
  // A share path loses its two leading backslashes: "\\server\share\x" becomes
  // "\\?\UNC\server\share\x". This test must come before the plain prefix, which suits drive
  // paths.
  if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

bool readWholeFile(const std::wstring& path, std::string* bytes, std::string* error) {
  bytes->clear();
  HANDLE f = openForReading(path);
  if (f == INVALID_HANDLE_VALUE) {
    *error = systemMessage(GetLastError());
    return false;
  }
  LARGE_INTEGER size;
  // The size is just a hint that saves regrowing the string. If it can't be had, the loop below
  // still reads to the end.
  if (GetFileSizeEx(f, &size)) bytes->reserve(static_cast<std::size_t>(size.QuadPart));
  std::string piece(kIoPieceBytes, '\0');
  for (;;) {
    DWORD got = 0;
    // On failure the error code is fetched before CloseHandle, which could replace it. `bytes`
    // then holds the pieces read so far, so callers must go by the return value.
    if (!ReadFile(f, &piece[0], kIoPieceBytes, &got, nullptr)) {
      *error = systemMessage(GetLastError());
      CloseHandle(f);
      return false;
    }
    // A successful read of zero bytes marks the end of the file.
    if (got == 0) break;
    bytes->append(piece.data(), got);
  }
  CloseHandle(f);
  return true;
}

bool readFilePiece(const std::wstring& path, std::uint64_t offset, std::size_t count,
                   std::string* bytes, std::string* error) {
  bytes->assign(count, '\0');
  HANDLE f = openForReading(path);
  if (f == INVALID_HANDLE_VALUE) {
    *error = systemMessage(GetLastError());
    return false;
  }
  LARGE_INTEGER at;
  at.QuadPart = static_cast<LONGLONG>(offset);
  DWORD got = 0;
  // The read is attempted only if the seek worked, so `got` stays 0 otherwise.
  const bool ok = SetFilePointerEx(f, at, nullptr, FILE_BEGIN) &&
                  ReadFile(f, &(*bytes)[0], static_cast<DWORD>(count), &got, nullptr);
  if (!ok) *error = systemMessage(GetLastError());
  CloseHandle(f);
  // Cuts the buffer to what was really read. With a file of 10 bytes, offset 8 and count 16, two
  // bytes remain; an offset at or past the end gives true with no bytes.
  bytes->resize(ok ? got : 0);
  return ok;
}

bool writeWholeFile(const std::wstring& path, const std::string& bytes, std::string* error) {
  // Share mode 0 keeps others from opening the file while it is written. CREATE_ALWAYS empties an
  // existing file at once, so a later failure leaves a partial file, not the old contents.
  HANDLE f = CreateFileW(longPath(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) {
    *error = systemMessage(GetLastError());
    return false;
  }
  std::size_t done = 0;
  // Empty `bytes` skip the loop and leave an empty file. 2.5 MiB take at least three writes: 1, 1
  // and 0.5 MiB.
  while (done < bytes.size()) {
    const std::size_t left = bytes.size() - done;
    const DWORD n = left < kIoPieceBytes ? static_cast<DWORD>(left) : kIoPieceBytes;
    DWORD written = 0;
    // A write cut short (Wine's answer when the disk fills up) is followed by
    // one more for the rest, which then fails with the system's own reason.
    if (!WriteFile(f, bytes.data() + done, n, &written, nullptr) || written == 0) {
      *error = systemMessage(GetLastError());
      CloseHandle(f);
      return false;
    }
    // Advances by what was written, not by what was asked for, so a short write continues at the
    // right byte.
    done += written;
  }
  // A failed close counts as a failed write, because the data can't be assumed to have arrived.
  if (!CloseHandle(f)) {
    *error = systemMessage(GetLastError());
    return false;
  }
  return true;
}

bool fileIdentity(const std::wstring& path, FileIdentity* identity) {
  // Access 0 is enough to query attributes and needs no right to read the contents.
  // FILE_FLAG_BACKUP_SEMANTICS is what allows a folder to be opened this way.
  HANDLE f = CreateFileW(longPath(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  const bool ok = GetFileInformationByHandle(f, &info) != 0;
  CloseHandle(f);
  if (!ok) return false;
  identity->volume = info.dwVolumeSerialNumber;
  // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
  // High 1 and low 2 give 0x100000002.
  identity->index = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return true;
}

bool isDirectory(const std::wstring& path) {
  const DWORD a = GetFileAttributesW(longPath(path).c_str());
  // INVALID_FILE_ATTRIBUTES has all bits set, so without the first test a missing path would pass
  // as a folder.
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

std::string utf8(const std::wstring& text) {
  // wchar_t is one UTF-16 unit on Windows, so these conversions copy unit by unit and surrogate
  // pairs stay intact.
  return format::utf8FromUtf16(std::u16string(text.begin(), text.end()));
}
std::string utf8(const std::u16string& text) { return format::utf8FromUtf16(text); }
std::wstring wide(const std::u16string& text) { return std::wstring(text.begin(), text.end()); }
std::u16string units(const std::wstring& text) { return std::u16string(text.begin(), text.end()); }

}  // namespace pack
