// A walk down folders by relative opens (see folder_walk.h).
#include "archive/versions/folder_walk.h"

#include "archive/versions/relative_files.h"
#include "archive/writing/delete_calls.h"

namespace launcher {

namespace {
constexpr ULONG kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr ACCESS_MASK kWalking = FILE_LIST_DIRECTORY | FILE_TRAVERSE;

std::size_t levelStart(const FolderWalk* walk, std::size_t level) { return level == 0 ? 0 : walk->ends[level - 1] + 1; }

HANDLE parentOf(const FolderWalk* walk, std::size_t level) {
  return level == 0 ? walk->root : walk->handles[level - 1];
}

void closeDeepest(FolderWalk* walk) {
  --walk->depth;
  CloseHandle(walk->handles[walk->depth]);
}
}  // namespace

void beginFolderWalk(FolderWalk* walk, HANDLE root) {
  walk->root = root;
  walk->depth = 0;
  walk->path[0] = 0;
}

Walked walkTo(FolderWalk* walk, const wchar_t* folder, std::size_t units) {
  if (units + 1 > kPathUnits) return Walked::kRefused;
  // The levels already open that begin `folder`, whole components alike.
  std::size_t kept = 0;
  while (kept < walk->depth) {
    const std::size_t from = levelStart(walk, kept), end = walk->ends[kept];
    if (end > units || (end < units && folder[end] != L'\\')) break;
    bool same = true;
    for (std::size_t i = from; i < end && same; ++i) same = walk->path[i] == folder[i];
    if (!same) break;
    ++kept;
  }
  while (walk->depth > kept) closeDeepest(walk);
  std::size_t from = walk->depth == 0 ? 0 : walk->ends[walk->depth - 1] + 1;
  while (from < units) {
    std::size_t end = from;
    while (end < units && folder[end] != L'\\') ++end;
    if (end == from || walk->depth == kMaxWalkDepth) return Walked::kRefused;
    HANDLE level = nullptr;
    const Opened opened = openRelative(parentOf(walk, walk->depth), folder + from, end - from, Kind::kFolder, kWalking,
                                       kShareAll, &level);
    if (opened == Opened::kMissing) return Walked::kMissing;
    if (opened == Opened::kOther) return Walked::kOther;
    if (opened != Opened::kOpen) return Walked::kRefused;
    for (std::size_t i = from; i < end; ++i) walk->path[i] = folder[i];
    if (from > 0) walk->path[from - 1] = L'\\';
    walk->path[end] = 0;
    walk->ends[walk->depth] = end;
    walk->handles[walk->depth] = level;
    ++walk->depth;
    from = end + 1;
  }
  return Walked::kThere;
}

HANDLE walkedFolder(const FolderWalk* walk) { return walk->depth == 0 ? walk->root : walk->handles[walk->depth - 1]; }

bool removeDeepestFolder(FolderWalk* walk) {
  if (walk->depth == 0) return false;
  const std::size_t level = walk->depth - 1;
  const std::size_t from = levelStart(walk, level);
  closeDeepest(walk);
  HANDLE folder = nullptr;
  if (openRelative(parentOf(walk, level), walk->path + from, walk->ends[level] - from, Kind::kFolder, DELETE, kShareAll,
                   &folder) != Opened::kOpen) {
    return false;
  }
  const bool marked = markForDeletion(folder);
  CloseHandle(folder);
  return marked;
}

void endFolderWalk(FolderWalk* walk) {
  while (walk->depth > 0) closeDeepest(walk);
}

}  // namespace launcher
