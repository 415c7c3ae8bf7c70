// The elevated start's guard over its extraction directory (see
// directory_guard.h).
#include "archive/trust/directory_guard.h"

#include "archive/trust/start_calls.h"
#include "archive/writing/directories.h"
#include "archive/writing/protected_descriptor.h"
#include "base/bounded_text.h"
#include "base/fatal.h"
#include "base/security_calls.h"

namespace launcher {

namespace {
// Rights that let a holder change a folder: add or remove what it holds,
// change its attributes, delete it, change its permissions or its owner.
constexpr ACCESS_MASK kChangeRights = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA | FILE_DELETE_CHILD |
                                      FILE_WRITE_ATTRIBUTES | DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE |
                                      GENERIC_ALL;
// An allowed entry's access mask follows its header; a plain one's SID the
// mask; an object entry's SID its flags and the object types they announce.
constexpr std::size_t kMaskOffset = sizeof(ACE_HEADER);
constexpr std::size_t kSidOffset = kMaskOffset + sizeof(ACCESS_MASK);
constexpr std::size_t kObjectSidOffset = kSidOffset + sizeof(DWORD);
constexpr std::size_t kGuidBytes = 16;
constexpr std::size_t kSidHeadBytes = 8;  // revision, count, authority

constexpr std::size_t kMaxDepth = kGuardMaxDepth;

const char* whyOf(FolderVerdict verdict) {
  switch (verdict) {
    case FolderVerdict::kLink: return "it is a link to another place";
    case FolderVerdict::kUntrustedOwner: return "its owner is not Administrators, SYSTEM or TrustedInstaller";
    case FolderVerdict::kOthersMayChange: return "users who are not administrators may change it";
    default: return "its owner and permissions can't be read";
  }
}

// The SID at `offset` of an entry of `size` bytes, or null when it does not
// fit there.
PSID sidIn(const BYTE* entry, std::size_t size, std::size_t offset) {
  if (offset + kSidHeadBytes > size) return nullptr;
  const std::size_t bytes = kSidHeadBytes + 4 * static_cast<std::size_t>(entry[offset + 1]);
  return offset + bytes <= size ? const_cast<BYTE*>(entry + offset) : nullptr;
}

// Checks the folder open as `handle` at `path` (whose listing or query gave
// `listed` attributes); ends the launcher unless it is safe.
void checkFolder(HANDLE handle, const wchar_t* path, DWORD listed) {
  FILE_ATTRIBUTE_TAG_INFO tag;
  FolderVerdict verdict = FolderVerdict::kUnreadable;
  if (GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag)) {
    // The listing's attributes too: Wine shows a link there alone.
    if (((tag.FileAttributes | listed) & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      verdict = FolderVerdict::kLink;
    } else {
      PSID owner = nullptr;
      PACL dacl = nullptr;
      PSECURITY_DESCRIPTOR descriptor = readOwnerAndDacl(handle, &owner, &dacl);
      if (descriptor != nullptr) {
        verdict = judgeFolderSecurity(owner, dacl);
        LocalFree(descriptor);
      }
    }
  }
  if (verdict != FolderVerdict::kSafe) fatalUnsafeFolder(path, whyOf(verdict));
}

// A folder below the extraction directory, by its path.
void checkFolderAt(const wchar_t* path, DWORD listed) {
  if ((listed & FILE_ATTRIBUTE_REPARSE_POINT) != 0) fatalUnsafeFolder(path, whyOf(FolderVerdict::kLink));
  HANDLE folder =
      CreateFileW(path, READ_CONTROL | FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (folder == INVALID_HANDLE_VALUE) fatalUnsafeFolder(path, whyOf(FolderVerdict::kUnreadable));
  checkFolder(folder, path, listed);
  CloseHandle(folder);
}

// Starts listing the folder of level `depth` (g->walk holds its path); true
// when g->found holds its first entry.
bool startListing(DirectoryGuard* g, std::size_t depth) {
  const std::size_t length = g->levels[depth].length;
  if (length + 3 > kPathUnits) silentAbort();  // the caller made room for it
  g->walk[length] = L'\\';
  g->walk[length + 1] = L'*';
  g->walk[length + 2] = 0;
  HANDLE find = FindFirstFileExW(g->walk, FindExInfoBasic, &g->found, FindExSearchNameMatch, nullptr, 0);
  const DWORD error = find == INVALID_HANDLE_VALUE ? GetLastError() : 0;
  g->walk[length] = 0;
  g->levels[depth].find = find;
  if (find == INVALID_HANDLE_VALUE && error != ERROR_FILE_NOT_FOUND) {
    fatalUnsafeFolder(g->walk, whyOf(FolderVerdict::kUnreadable));
  }
  return find != INVALID_HANDLE_VALUE;
}

bool isDotEntry(const wchar_t* name) { return name[0] == L'.' && (name[1] == 0 || (name[1] == L'.' && name[2] == 0)); }

// Every folder below `directory`, depth first, without a stack frame per
// level. A folder whose path would not fit a path buffer is passed over:
// no target path can lie in it.
void checkFoldersBelow(DirectoryGuard* g, const wchar_t* directory) {
  copyWide(g->walk, kPathUnits, directory);
  std::size_t depth = 0;
  g->levels[0].length = wideLength(g->walk);
  bool pending = startListing(g, 0);
  for (;;) {
    if (!pending) {
      if (g->levels[depth].find != INVALID_HANDLE_VALUE) FindClose(g->levels[depth].find);
      if (depth == 0) return;
      --depth;
      pending = FindNextFileW(g->levels[depth].find, &g->found) != 0;
      continue;
    }
    const std::size_t base = g->levels[depth].length;
    const std::size_t nameUnits = wideLength(g->found.cFileName);
    // Room for the name and, when it is listed in turn, "\*" and the NUL.
    if ((g->found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && !isDotEntry(g->found.cFileName) &&
        base + 1 + nameUnits + 3 <= kPathUnits && depth + 1 < kMaxDepth) {
      g->walk[base] = L'\\';
      copyWide(g->walk + base + 1, kPathUnits - base - 1, g->found.cFileName);
      checkFolderAt(g->walk, g->found.dwFileAttributes);
      ++depth;
      g->levels[depth].length = base + 1 + nameUnits;
      pending = startListing(g, depth);
      continue;
    }
    pending = FindNextFileW(g->levels[depth].find, &g->found) != 0;
  }
}
}  // namespace

FolderVerdict judgeFolderSecurity(PSID owner, PACL dacl) {
  if (owner == nullptr || !trustedIdentity(owner)) return FolderVerdict::kUntrustedOwner;
  if (dacl == nullptr) return FolderVerdict::kOthersMayChange;
  const BYTE* const bytes = reinterpret_cast<const BYTE*>(dacl);
  std::size_t at = sizeof(ACL);
  for (WORD i = 0; i < dacl->AceCount; ++i) {
    if (at + sizeof(ACE_HEADER) > dacl->AclSize) return FolderVerdict::kUnreadable;
    const ACE_HEADER* header = reinterpret_cast<const ACE_HEADER*>(bytes + at);
    const std::size_t size = header->AceSize;
    if (size < sizeof(ACE_HEADER) || at + size > dacl->AclSize) return FolderVerdict::kUnreadable;
    const BYTE* const entry = bytes + at;
    at += size;
    if ((header->AceFlags & INHERIT_ONLY_ACE) != 0) continue;
    std::size_t sidOffset = 0;
    switch (header->AceType) {
      case ACCESS_ALLOWED_ACE_TYPE:
      case ACCESS_ALLOWED_CALLBACK_ACE_TYPE: sidOffset = kSidOffset; break;
      case ACCESS_ALLOWED_OBJECT_ACE_TYPE:
      case ACCESS_ALLOWED_CALLBACK_OBJECT_ACE_TYPE: {
        if (kObjectSidOffset > size) return FolderVerdict::kUnreadable;
        DWORD flags;
        CopyMemory(&flags, entry + kSidOffset, sizeof flags);
        sidOffset = kObjectSidOffset + ((flags & ACE_OBJECT_TYPE_PRESENT) != 0 ? kGuidBytes : 0) +
                    ((flags & ACE_INHERITED_OBJECT_TYPE_PRESENT) != 0 ? kGuidBytes : 0);
        break;
      }
      default: continue;  // denials and audits grant nothing
    }
    if (kSidOffset > size) return FolderVerdict::kUnreadable;
    ACCESS_MASK mask;
    CopyMemory(&mask, entry + kMaskOffset, sizeof mask);
    if ((mask & kChangeRights) == 0) continue;
    const PSID sid = sidIn(entry, size, sidOffset);
    if (sid == nullptr) return FolderVerdict::kUnreadable;
    if (!trustedIdentity(sid)) return FolderVerdict::kOthersMayChange;
  }
  return FolderVerdict::kSafe;
}

void guardExtractionDirectory(DirectoryGuard* g, CreatedObjects* created, DirectoryCache* cache,
                              const wchar_t* directory) {
  if (!protectCreatedObjects(created)) fatalUnsafeFolder(directory, whyOf(FolderVerdict::kUnreadable));
  // The listing's attributes first: Wine shows a link only there. An
  // existing directory is not handed to the directory walk, whose first
  // call looks up the profile folder (shell32 and the libraries it loads).
  DWORD listed = GetFileAttributesW(directory);
  if (listed == INVALID_FILE_ATTRIBUTES) {
    ensureDirectoryPath(cache, directory);  // a failure shows as the open's
    listed = GetFileAttributesW(directory);
  }
  // Shared for reading and writing, never for deleting: while it is held,
  // nobody can rename it away and put something else under its name.
  HANDLE held = CreateFileW(directory, FILE_LIST_DIRECTORY | READ_CONTROL | FILE_READ_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (held == INVALID_HANDLE_VALUE) fatalOpenFailed(directory, lastError());
  g->held = held;
  g->holding = true;
  checkFolder(held, directory, listed == INVALID_FILE_ATTRIBUTES ? 0 : listed);
  checkFoldersBelow(g, directory);
}

void releaseExtractionDirectory(DirectoryGuard* g) {
  if (!g->holding) return;
  CloseHandle(g->held);
  g->holding = false;
}

}  // namespace launcher
