// Relative opens that never follow a link (see relative_files.h).
#include "archive/versions/relative_files.h"

#include <winternl.h>

namespace launcher {

namespace {

using NtCreateFileCall = NTSTATUS(NTAPI*)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES, PIO_STATUS_BLOCK, PLARGE_INTEGER,
                                          ULONG, ULONG, ULONG, ULONG, PVOID, ULONG);
using NtQueryInformationFileCall = NTSTATUS(NTAPI*)(HANDLE, PIO_STATUS_BLOCK, PVOID, ULONG, FILE_INFORMATION_CLASS);
using NtSetInformationFileCall = NTSTATUS(NTAPI*)(HANDLE, PIO_STATUS_BLOCK, PVOID, ULONG, FILE_INFORMATION_CLASS);
using NtQueryDirectoryFileCall = NTSTATUS(NTAPI*)(HANDLE, HANDLE, PVOID, PVOID, PIO_STATUS_BLOCK, PVOID, ULONG,
                                                  FILE_INFORMATION_CLASS, BOOLEAN, PUNICODE_STRING, BOOLEAN);

// Set once by bindRelativeCalls before another thread reads them.
NtCreateFileCall gCreate = nullptr;
NtQueryInformationFileCall gQuery = nullptr;
NtSetInformationFileCall gSet = nullptr;
NtQueryDirectoryFileCall gList = nullptr;

constexpr NTSTATUS kSharingViolation = static_cast<NTSTATUS>(0xC0000043);
constexpr NTSTATUS kAccessDenied = static_cast<NTSTATUS>(0xC0000022);
constexpr NTSTATUS kNameNotFound = static_cast<NTSTATUS>(0xC0000034);
constexpr NTSTATUS kPathNotFound = static_cast<NTSTATUS>(0xC000003A);
constexpr NTSTATUS kNoSuchFile = static_cast<NTSTATUS>(0xC000000F);
constexpr NTSTATUS kDeletePending = static_cast<NTSTATUS>(0xC0000056);
constexpr NTSTATUS kIsAFolder = static_cast<NTSTATUS>(0xC00000BA);   // STATUS_FILE_IS_A_DIRECTORY
constexpr NTSTATUS kNotAFolder = static_cast<NTSTATUS>(0xC0000103);  // STATUS_NOT_A_DIRECTORY
constexpr NTSTATUS kNoMoreFiles = static_cast<NTSTATUS>(0x80000006);
constexpr ULONG kCreate = 2;                  // FILE_CREATE
constexpr ULONG kNonDirectory = 0x40;         // FILE_NON_DIRECTORY_FILE
constexpr int kDirectoryInformation = 1;      // FileDirectoryInformation
constexpr int kFullDirectoryInformation = 2;  // FileFullDirectoryInformation
constexpr int kInternalInformation = 6;       // FileInternalInformation
constexpr int kRenameInformation = 10;        // FileRenameInformation

// FILE_DIRECTORY_INFORMATION, as NtQueryDirectoryFile writes it.
struct DirectoryEntry {
  ULONG nextEntryOffset;
  ULONG fileIndex;
  LARGE_INTEGER creationTime, lastAccessTime, lastWriteTime, changeTime, endOfFile, allocationSize;
  ULONG fileAttributes;
  ULONG fileNameLength;
  WCHAR fileName[1];
};

// FILE_FULL_DIR_INFORMATION: a reparse point's entry carries its tag where
// the extended attributes' size stands.
struct FullDirectoryEntry {
  ULONG nextEntryOffset;
  ULONG fileIndex;
  LARGE_INTEGER creationTime, lastAccessTime, lastWriteTime, changeTime, endOfFile, allocationSize;
  ULONG fileAttributes;
  ULONG fileNameLength;
  ULONG eaSizeOrTag;
  WCHAR fileName[1];
};

// One path component's units at most (NTFS's and most file systems'
// limit, no NUL): a rename's information and a listing's entry have room
// for one.
constexpr std::size_t kComponentUnits = 256;
struct RenameInformation {
  BOOLEAN replaceIfExists;
  HANDLE rootDirectory;
  ULONG fileNameLength;
  WCHAR fileName[kComponentUnits];
};

UNICODE_STRING nameOf(const wchar_t* name, std::size_t units) {
  UNICODE_STRING s;
  s.Length = static_cast<USHORT>(units * sizeof(wchar_t));
  s.MaximumLength = s.Length;
  s.Buffer = const_cast<wchar_t*>(name);
  return s;
}

NTSTATUS create(HANDLE parent, const wchar_t* name, std::size_t units, ACCESS_MASK access, ULONG share,
                ULONG disposition, ULONG options, HANDLE* handle) {
  UNICODE_STRING text = nameOf(name, units);
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &text, OBJ_CASE_INSENSITIVE, parent, nullptr);
  IO_STATUS_BLOCK status;
  return gCreate(handle, access | SYNCHRONIZE, &attributes, &status, nullptr, FILE_ATTRIBUTE_NORMAL, share, disposition,
                 options | FILE_SYNCHRONOUS_IO_NONALERT | FILE_OPEN_REPARSE_POINT, nullptr, 0);
}

// What `name` is in `parent`'s listing: a folder that is no reparse point
// (kOpen), a link or a file (kOther), gone (kMissing), or unknown
// (kRefused). Listed on a handle of its own: a handle's listing keeps the
// name it was first asked for.
Opened listedAsPlainFolder(HANDLE parent, const wchar_t* name, std::size_t units) {
  HANDLE listing = nullptr;
  if (create(parent, L"", 0, FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_OPEN,
             FILE_DIRECTORY_FILE, &listing) < 0) {
    return Opened::kRefused;
  }
  alignas(8) unsigned char buffer[sizeof(FullDirectoryEntry) + 2 * kComponentUnits];
  UNICODE_STRING mask = nameOf(name, units);
  IO_STATUS_BLOCK status;
  const NTSTATUS listed = gList(listing, nullptr, nullptr, nullptr, &status, buffer, sizeof buffer,
                                static_cast<FILE_INFORMATION_CLASS>(kFullDirectoryInformation), TRUE, &mask, TRUE);
  CloseHandle(listing);
  if (listed == kNoSuchFile || listed == kNoMoreFiles || listed == kNameNotFound) return Opened::kMissing;
  if (listed < 0) return Opened::kRefused;
  const FullDirectoryEntry* entry = reinterpret_cast<const FullDirectoryEntry*>(buffer);
  if ((entry->fileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    return IsReparseTagNameSurrogate(entry->eaSizeOrTag) ? Opened::kOther : Opened::kRefused;
  }
  return (entry->fileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? Opened::kOpen : Opened::kOther;
}

}  // namespace

bool bindRelativeCalls() {
  if (gCreate != nullptr) return true;
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  if (ntdll == nullptr) return false;
  gQuery = reinterpret_cast<NtQueryInformationFileCall>(
      reinterpret_cast<void*>(GetProcAddress(ntdll, "NtQueryInformationFile")));
  gSet = reinterpret_cast<NtSetInformationFileCall>(
      reinterpret_cast<void*>(GetProcAddress(ntdll, "NtSetInformationFile")));
  gList = reinterpret_cast<NtQueryDirectoryFileCall>(
      reinterpret_cast<void*>(GetProcAddress(ntdll, "NtQueryDirectoryFile")));
  const auto made = reinterpret_cast<NtCreateFileCall>(reinterpret_cast<void*>(GetProcAddress(ntdll, "NtCreateFile")));
  if (gQuery == nullptr || gSet == nullptr || gList == nullptr || made == nullptr) return false;
  gCreate = made;
  return true;
}

Opened openRelative(HANDLE parent, const wchar_t* name, std::size_t units, Kind kind, ACCESS_MASK access, ULONG share,
                    HANDLE* handle) {
  *handle = nullptr;
  if (kind == Kind::kFolder) {
    const Opened listed = listedAsPlainFolder(parent, name, units);
    if (listed != Opened::kOpen) return listed;
  }
  const ULONG options = kind == Kind::kFolder ? FILE_DIRECTORY_FILE : kNonDirectory;
  const NTSTATUS status = create(parent, name, units, access | FILE_READ_ATTRIBUTES, share, FILE_OPEN, options, handle);
  if (status == kSharingViolation || status == kAccessDenied) return Opened::kHeld;
  if (status == kNameNotFound || status == kPathNotFound || status == kNoSuchFile || status == kDeletePending) {
    return Opened::kMissing;
  }
  if (status == kIsAFolder || status == kNotAFolder) return Opened::kOther;
  if (status < 0) return Opened::kRefused;
  // The handle itself says what was opened: on Windows the listing above
  // and the open are two moments, and the name may have become a link
  // between them.
  FILE_ATTRIBUTE_TAG_INFO tag;
  Opened opened = Opened::kOpen;
  if (!GetFileInformationByHandleEx(*handle, FileAttributeTagInfo, &tag, sizeof tag)) {
    opened = Opened::kRefused;
  } else if ((tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    opened = IsReparseTagNameSurrogate(tag.ReparseTag) ? Opened::kOther : Opened::kRefused;
  } else if (((tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) != (kind == Kind::kFolder)) {
    opened = Opened::kOther;
  }
  if (opened != Opened::kOpen) {
    CloseHandle(*handle);
    *handle = nullptr;
  }
  return opened;
}

bool createRelative(HANDLE parent, const wchar_t* name, std::size_t units, HANDLE* handle) {
  *handle = nullptr;
  return create(parent, name, units, GENERIC_WRITE | DELETE, 0, kCreate, kNonDirectory, handle) >= 0;
}

bool renameRelative(HANDLE file, HANDLE parent, const wchar_t* name, std::size_t units) {
  if (units > kComponentUnits) return false;
  RenameInformation rename{};
  rename.replaceIfExists = TRUE;
  rename.rootDirectory = parent;
  rename.fileNameLength = static_cast<ULONG>(units * sizeof(wchar_t));
  for (std::size_t i = 0; i < units; ++i) rename.fileName[i] = name[i];
  IO_STATUS_BLOCK status;
  return gSet(file, &status, &rename, sizeof rename, static_cast<FILE_INFORMATION_CLASS>(kRenameInformation)) >= 0;
}

bool describeOpenFile(HANDLE file, HeldFile* described) {
  FILE_BASIC_INFO basic;
  FILE_STANDARD_INFO standard;
  LARGE_INTEGER id;
  IO_STATUS_BLOCK status;
  if (!GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic) ||
      !GetFileInformationByHandleEx(file, FileStandardInfo, &standard, sizeof standard) ||
      gQuery(file, &status, &id, sizeof id, static_cast<FILE_INFORMATION_CLASS>(kInternalInformation)) < 0) {
    return false;
  }
  described->size = static_cast<std::uint64_t>(standard.EndOfFile.QuadPart);
  described->lastWriteTime = static_cast<std::uint64_t>(basic.LastWriteTime.QuadPart);
  described->fileId = static_cast<std::uint64_t>(id.QuadPart);
  described->link = (basic.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  return true;
}

bool folderHoldsOnly(HANDLE folder, const wchar_t* name, std::size_t units) {
  HANDLE listing = nullptr;
  if (create(folder, L"", 0, FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_OPEN,
             FILE_DIRECTORY_FILE, &listing) < 0) {
    return false;
  }
  alignas(8) unsigned char buffer[16 * (sizeof(DirectoryEntry) + 2 * kComponentUnits)];
  bool only = true;
  NTSTATUS listed = 0;
  for (BOOLEAN restart = TRUE; only; restart = FALSE) {
    IO_STATUS_BLOCK status;
    listed = gList(listing, nullptr, nullptr, nullptr, &status, buffer, sizeof buffer,
                   static_cast<FILE_INFORMATION_CLASS>(kDirectoryInformation), FALSE, nullptr, restart);
    if (listed < 0) break;
    for (ULONG at = 0;;) {
      const DirectoryEntry* entry = reinterpret_cast<const DirectoryEntry*>(buffer + at);
      const std::size_t length = entry->fileNameLength / sizeof(wchar_t);
      const bool dots = (length == 1 && entry->fileName[0] == L'.') ||
                        (length == 2 && entry->fileName[0] == L'.' && entry->fileName[1] == L'.');
      const bool named = length == units && CompareStringOrdinal(entry->fileName, static_cast<int>(length), name,
                                                                 static_cast<int>(units), TRUE) == CSTR_EQUAL;
      if (!dots && !named) only = false;
      if (entry->nextEntryOffset == 0) break;
      at += entry->nextEntryOffset;
    }
  }
  CloseHandle(listing);
  return only && listed == kNoMoreFiles;
}

}  // namespace launcher
