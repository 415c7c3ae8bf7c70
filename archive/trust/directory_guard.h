// The guard an elevated start keeps over its extraction directory. An
// elevated application loads DLLs from its own folder and trusts its files;
// if programs of the user without elevation could change that folder, they
// could plant a DLL, swap the main program between the check and the start,
// or turn the folder into a link so that the launcher writes where they
// point. So the directory is made (with its missing ancestors) under the
// protected descriptor, opened without delete sharing and held so until the
// application has ended (it can't be renamed away and replaced meanwhile),
// and it and every folder below it must be owned by a trusted identity,
// grant nobody else the right to change them, and be no link.
#pragma once

#include <windows.h>

#include <cstddef>

#include "archive/writing/directories.h"
#include "archive/writing/protected_descriptor.h"
#include "base/bounded_text.h"

namespace launcher {

// Each folder level adds at least a backslash and a character.
constexpr std::size_t kGuardMaxDepth = kPathUnits / 2;

// The guard of one start (the driver's, all zero at first; main thread
// only). Its fields are directory_guard.cpp's.
struct DirectoryGuard {
  bool holding;  // `held` is the extraction directory, from guard to release
  HANDLE held;
  wchar_t walk[kPathUnits];  // the folder being looked at, then its entry
  struct Level {
    HANDLE find;         // its listing; INVALID_HANDLE_VALUE when it had no entries
    std::size_t length;  // the units of `walk` naming this level's folder
  } levels[kGuardMaxDepth];
  WIN32_FIND_DATAW found;
};

enum class FolderVerdict {
  kSafe,
  kLink,             // a junction, a symbolic link or another reparse point
  kUntrustedOwner,   // owned by someone other than Administrators, SYSTEM, TrustedInstaller
  kOthersMayChange,  // someone else may write, delete or change its permissions
  kUnreadable,       // its owner or permissions can't be read
};

// What an owner and a DACL, as the system reads them from a folder, say of
// it (a null DACL grants everyone everything). Entries that only pass on to
// what is created inside are not the folder's own and are passed over.
FolderVerdict judgeFolderSecurity(PSID owner, PACL dacl);

// Makes the protected descriptor the one every created folder and file
// takes (in `created`, the extraction's), makes `directory` if missing
// (through `cache`, the extraction's directory cache), opens it and holds it, then checks it
// and every folder below it. A folder that is not safe ends the launcher
// with its path and why (exit status 2); a directory that can't be made or
// opened with the open-for-writing message.
void guardExtractionDirectory(DirectoryGuard* guard, CreatedObjects* created, DirectoryCache* cache,
                              const wchar_t* directory);

// Lets the directory go (once the application has ended).
void releaseExtractionDirectory(DirectoryGuard* guard);

}  // namespace launcher
