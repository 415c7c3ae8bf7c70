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
#include <cstdint>

namespace launcher {

// How long a start waits for the lock: 5 minutes. Long enough for the
// largest extraction on a slow disk (the benchmark's first starts take
// seconds, docs/performance.md; the largest attached data, 4 GiB, written
// at 20 MB/s, a slow network share, about 3.5 minutes), short enough that a lock held by something else (any
// program of the same logon may open the name, and a launcher may hang on
// a share that stopped answering) costs a wait and not a start.
constexpr std::uint32_t kExtractionLockWaitMs = 5 * 60 * 1000;

// "Local\ormix-onefile-extraction-" and eight hex digits, with its NUL.
constexpr std::size_t kExtractionLockNameUnits = 40;

// The lock's name for `directory` (an expanded extraction directory of at
// most kPathUnits units with its NUL), written into `name`
// (kExtractionLockNameUnits units). Spellings that differ only in case give
// the same name, as they name the same directory. False when the directory
// can't be upper-cased.
bool extractionLockName(const wchar_t* directory, wchar_t* name);

// The lock of one start (the driver's, all zero at first): the named
// mutex while it is held, null when not taken.
struct ExtractionLock {
  void* held;
};

// Waits until no other launcher extracts into `directory`, at most
// `waitMs` ms, and takes the lock. A lock whose owner ended without
// releasing it (a launcher killed or ended by a failure during its
// extraction) is taken as well: the owner's partial work is what the reuse
// check repairs. When the lock can't be named, created or waited for, or
// is still held after `waitMs`, this returns without it and the extraction
// goes ahead unserialized, as it would without the lock.
void lockExtractionDirectory(ExtractionLock* lock, const wchar_t* directory, std::uint32_t waitMs);

// Releases the lock taken by lockExtractionDirectory, if it was taken.
void unlockExtractionDirectory(ExtractionLock* lock);

}  // namespace launcher
