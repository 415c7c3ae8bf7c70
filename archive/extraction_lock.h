// The lock that lets only one launcher at a time extract into a given
// extraction directory. Two launchers sharing a directory would otherwise
// each rewrite the files they find incomplete, and the first one's
// application could start while the second still rewrites a DLL or data
// file under it. The lock is a named mutex in the session's own namespace,
// held only while the extraction loop runs: a second launcher waits for the
// first one's extraction, then finds every file matching and writes nothing,
// and it never waits for the other's application.
#pragma once

#include <cstddef>

namespace launcher {

// "Local\ormix-onefile-extraction-" and eight hex digits, with its NUL.
constexpr std::size_t kExtractionLockNameUnits = 40;

// The lock's name for `directory` (an expanded extraction directory of at
// most kPathUnits units with its NUL), written into `name`
// (kExtractionLockNameUnits units). Spellings that differ only in case give
// the same name, as they name the same directory. False when the directory
// can't be upper-cased.
bool extractionLockName(const wchar_t* directory, wchar_t* name);

// Waits until no other launcher extracts into `directory` and takes the
// lock. A lock whose owner ended without releasing it (a launcher killed or
// ended by a failure during its extraction) is taken as well: the owner's
// partial work is what the reuse check repairs. When the lock can't be
// named, created or waited for, this returns without it and the extraction
// goes ahead unserialized, as it would without the lock.
void lockExtractionDirectory(const wchar_t* directory);

// Releases the lock taken by lockExtractionDirectory, if it was taken.
void unlockExtractionDirectory();

}  // namespace launcher
