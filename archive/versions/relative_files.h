// Files and folders opened by name relative to a folder's handle, never by
// a whole path, and never through a link: what a tidy-up of another
// version's folder works with, so that a folder swapped for a junction or a
// path component renamed meanwhile can't redirect it to another place. Each
// name is one component (no backslash) opened below the handle it is given,
// the component itself as it stands (a reparse point is opened as itself,
// never followed), in either case as Windows compares names. Before a
// folder is opened it is also looked up in its parent's listing: Wine shows
// a Linux link to a folder as a reparse point there, though it follows
// one when it is opened.
//
// The system's relative calls are ntdll's (NtCreateFile,
// NtQueryInformationFile, NtSetInformationFile, NtQueryDirectoryFile),
// bound at run time so that the launcher's imports stay kernel32's and the
// C run time's; every other call is kernel32's, on the handles these give.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

namespace launcher {

// Binds the calls once (main thread, before any other thread uses them).
// False when the system lacks one: then nothing here is used.
bool bindRelativeCalls();

// How an open ended.
enum class Opened {
  kOpen,     // *handle is the file or folder
  kMissing,  // no such name (or a folder on the way is gone)
  kHeld,     // there, but not to be had now: someone holds it open so that this
             // open can't (a sharing violation), or this process may not (access denied)
  kOther,    // there, and plainly not what was asked for: a link (a reparse point whose
             // tag is a name surrogate: a symbolic link, a junction) or a folder where a file
             // was asked for or the other way round
  kRefused,  // any other failure, and any other reparse point (a file the file system
             // compressed or deduplicated is one): nothing is known of it
};

enum class Kind { kFile, kFolder };

// Opens `name` (`units` units, one component) below `parent` as `kind`,
// with `access` (SYNCHRONIZE added; synchronous I/O) and `share`.
Opened openRelative(HANDLE parent, const wchar_t* name, std::size_t units, Kind kind, ACCESS_MASK access, ULONG share,
                    HANDLE* handle);

// Creates the file `name` below `parent` for writing and deleting, shared
// with nobody; fails when the name is taken.
bool createRelative(HANDLE parent, const wchar_t* name, std::size_t units, HANDLE* handle);

// Renames the open `file` (opened with DELETE) to `name` below `parent`,
// over a file of that name.
bool renameRelative(HANDLE file, HANDLE parent, const wchar_t* name, std::size_t units);

// What the file system says of an open file: its size, its last-write time
// and its 64-bit file id (the ones a folder's listing gives), and whether
// it is a reparse point.
struct HeldFile {
  std::uint64_t size;
  std::uint64_t lastWriteTime;
  std::uint64_t fileId;
  bool link;
};
bool describeOpenFile(HANDLE file, HeldFile* described);

// Whether `folder`'s listing, read through a handle of its own, holds
// nothing but `name` (`units` units, one component) or nothing at all;
// false also when it can't be read.
bool folderHoldsOnly(HANDLE folder, const wchar_t* name, std::size_t units);

}  // namespace launcher
