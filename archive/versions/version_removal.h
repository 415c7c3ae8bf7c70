// The removal of one of the application's other versions, one that no
// launcher runs: the files its index lists as the launcher's own, then the
// folders that are then empty, and nothing else.
//
// The protocol, against a start of that very version at the same moment
// (its extraction takes the version's extraction lock and, once its files
// are in place and before it lets the lock go, holds the version's folder
// open without delete sharing until its application ends:
// archive/trust/extraction_lock.h, archive/trust/version_hold.h):
//  1. Take the version's extraction lock without waiting. A start that is
//     extracting into it holds the lock: the version is passed over.
//  2. Open the version's extraction directory for deleting, sharing
//     reading and writing only. A start whose application runs holds the
//     folder without delete sharing, so the open fails with a sharing
//     violation: the version is passed over, and a later start removes it.
//     From here on no start can hold it: a start must take the lock first
//     (it waits for it, at most its lock wait) and its hold's open would
//     fail against this handle. (A start whose wait runs out, 5 minutes, goes
//     on without the lock and unheld, as it does beside another start that
//     holds the lock that long; a removal takes far less.)
//  3. Read its index through that handle: it must be sound and of this
//     application (the identity in the settings), else nothing is touched.
//  4. Mark the index incomplete before any file goes (written beside it,
//     flushed, renamed over it): from then on no start takes the tree for
//     complete, no new version starts from it, and the entries still say
//     which files are the launcher's, so that a removal cut short (the
//     launcher's application ended and the launcher with it, the machine
//     went down) is finished by a later start.
//  5. Remove each listed file that is still the launcher's own: the file
//     the index recorded (same size, last-write time and file id, read
//     from the open file itself). A file the index has no stamp for, or
//     that someone has since replaced or written, is someone else's now
//     and stays. A file that can't be removed now (a program holds it
//     open, a DLL loaded from it) leaves the index in place: a later start
//     tries again.
//     Only a plain verdict settles a file: gone, removed, or plainly not
//     the launcher's (its stamp differs, it is a link, it is a folder);
//     anything that can't be told (an unknown reparse point, a failed
//     call) is left too.
//  6. When every listed file that was the launcher's has gone, remove the
//     folders of those files deepest first, the index once nothing else is
//     left in the extraction directory, then the extraction directory and
//     the version's own folder above it: each only if it is empty, so a
//     folder holding anything else keeps it, and the index stays with it.
//  7. Let the lock go. A start of the version that waited for it finds the
//     folder gone or its index incomplete, and unpacks and checks every
//     file as a first start does.
// Everything is opened relative to the folder above it, never followed
// through a link (relative_files.h). Any failure leaves the version for a
// later start; none is the user's to see.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "archive/versions/folder_walk.h"
#include "base/threads.h"
#include "format/launcher_identity.h"

namespace launcher {

enum class VersionRemoved {
  kRemoved,  // every listed file that was the launcher's is gone, and the folders that were then empty
  kLeft,     // some file could not be removed or told now, or something else stays in the
             // extraction directory: the incomplete index stays for a later start
  kPassed,   // locked, held, not of this application, or unreadable: nothing touched
  kStopped,  // asked to stop on the way: what is done stays done, the index says the rest
};

// One removal's state (static storage: the walks are large).
struct VersionRemoval {
  FolderWalk chain;             // from the versions folder down to the extraction directory's parent
  FolderWalk tree;              // from the extraction directory down to a file's folder
  wchar_t name[kPathUnits];     // the entry at hand's name
  wchar_t climbed[kPathUnits];  // the folder the last climb began at, and its units
  std::size_t climbedUnits;
};

// Removes the version whose extraction directory is `directory` (as the
// application's starts spell it, for its lock) and is `relative` below the
// versions folder `versions` (its identifier, then the spec's tail), if it
// is of `application` and no launcher runs it. `stop` is looked at between
// files: once it is not 0 the removal ends at the next file.
VersionRemoved removeVersion(VersionRemoval* r, HANDLE versions, const wchar_t* directory, const wchar_t* relative,
                             const format::Identity& application, const Atomic<std::uint32_t>* stop);

}  // namespace launcher
