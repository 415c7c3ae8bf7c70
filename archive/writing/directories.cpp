// Directory creation and the directory cache (see directories.h).
#include "archive/writing/directories.h"

#include <windows.h>

#include <cwchar>

#include "archive/writing/directory_calls.h"
#include "base/bounded_text.h"
#include "base/fatal.h"
#include "paths/expand_spec.h"

namespace launcher {

namespace {
void remember(DirectoryCache* m, const wchar_t* directory) {
  if (m->count >= static_cast<int>(kMemoEntries)) return;
  wchar_t* copy = heapCopy(directory);
  if (copy == nullptr) return;  // not remembered; the directory is still fine
  m->entries[m->count++] = copy;
}

// Index of the last backslash in text[1 .. end-1], or 0 when there is none
// (a backslash at index 0 never counts).
std::size_t lastBackslashBefore(const wchar_t* text, std::size_t end) {
  for (std::size_t i = end; i > 1; --i) {
    if (text[i - 1] == L'\\') return i - 1;
  }
  return 0;
}
}  // namespace

bool ensureDirectory(DirectoryCache* m, const wchar_t* directory) {
  if (m->count == 0) {
    // The profile folder exists for whoever runs the launcher. Known from
    // the start, it ends every walk up from a missing directory below it
    // (where per-user extraction directories lie), so the system is never
    // asked about the folders above it, which are the system's rather than
    // the user's, and a file written directly in it needs no call at all.
    wchar_t home[kPathUnits];
    if (!expandSpec(home, L"{HOME}", kPathUnits)) fatalSpecFailed(L"{HOME}");
    remember(m, home);
  }
  for (int i = 0; i < m->count; ++i) {
    if (std::wcscmp(m->entries[i], directory) == 0) return true;
  }
  if (directory[0] != 0 && directory[1] == L':' && directory[2] == 0) return true;
  const std::uint32_t error = createDirectory(m->created, directory);
  if (error != 0 && error != ERROR_ALREADY_EXISTS) return false;
  remember(m, directory);
  return true;
}

// Tried first by itself, since it is most often missing alone.
bool ensureDirectoryPath(DirectoryCache* m, const wchar_t* directory) {
  if (ensureDirectory(m, directory)) return true;
  return ensureParentDirectories(m, directory) && ensureDirectory(m, directory);
}

// The walk a recursive form would make, without a stack frame per level:
// up while a level can't be ensured (each try one failed creation), then
// down again ensuring every level from the highest missing one to the first.
bool ensureParentDirectories(DirectoryCache* m, const wchar_t* path) {
  wchar_t* const walk = m->walk;
  std::size_t* const cuts = m->cuts;
  copyWide(walk, kPathUnits, path);
  std::size_t levels = 0;  // levels cut so far; level i ends at cuts[i]
  std::size_t end = wideLength(walk);
  bool stoppedOnSuccess = false;
  for (;;) {
    const std::size_t cut = lastBackslashBefore(walk, end);
    if (cut == 0) break;  // no parent at this level: nothing above to make
    walk[cut] = 0;
    cuts[levels++] = cut;
    end = cut;
    if (ensureDirectory(m, walk)) {
      stoppedOnSuccess = true;
      break;
    }
  }
  if (levels == 0) return true;
  // Levels [0, failed) could not be ensured on the way up; make them again
  // from the highest down, restoring each level's backslash as we go.
  const std::size_t failed = stoppedOnSuccess ? levels - 1 : levels;
  if (failed == 0) return true;
  bool result = false;
  for (std::size_t level = failed; level-- > 0;) {
    if (level + 1 < levels) walk[cuts[level + 1]] = L'\\';
    result = ensureDirectory(m, walk);
  }
  return result;
}

}  // namespace launcher
