// A walk down a tree of folders from one folder's handle, each level
// opened relative to the one above it (relative_files.h), so that the walk
// stays in the tree it began in whatever is renamed or swapped for a link
// meanwhile: a level that has become a link is refused, never followed.
// The walk keeps the levels it opened; the next folder asked for reuses the
// levels it shares with the last one.
#pragma once

#include <windows.h>

#include <cstddef>

#include "base/bounded_text.h"

namespace launcher {

// Each level adds at least a unit and a backslash to the path.
constexpr std::size_t kMaxWalkDepth = kPathUnits / 2;

// One walk (all zero at first; one thread's).
struct FolderWalk {
  HANDLE root;  // the caller's: never closed here
  std::size_t depth;
  wchar_t path[kPathUnits];         // the levels' names, backslashes between them
  std::size_t ends[kMaxWalkDepth];  // where each level's name ends in `path`
  HANDLE handles[kMaxWalkDepth];
};

void beginFolderWalk(FolderWalk* walk, HANDLE root);

// Walks to the folder `folder` (`units` units, components separated by
// backslashes, relative to the root; 0 units for the root itself). The
// levels are opened for listing and traversing, shared with everyone.
// kOther: a folder on the way is a link or no folder (relative_files.h's
// Opened::kOther); kRefused: any other failure.
enum class Walked { kThere, kMissing, kOther, kRefused };
Walked walkTo(FolderWalk* walk, const wchar_t* folder, std::size_t units);

// The handle of the folder walked to last (the root at depth 0).
HANDLE walkedFolder(const FolderWalk* walk);

// Removes the deepest level, which must be empty: its handle closed, the
// folder opened anew for deleting from the level above and marked. The
// walk is one level up after it, whether the folder went or not.
bool removeDeepestFolder(FolderWalk* walk);

// Closes every level the walk opened.
void endFolderWalk(FolderWalk* walk);

}  // namespace launcher
