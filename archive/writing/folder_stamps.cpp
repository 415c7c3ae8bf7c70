// Listing the folders of named files (see folder_stamps.h).
#include "archive/writing/folder_stamps.h"

#include <windows.h>

#include <algorithm>
#include <cstdlib>

#include "base/bounded_text.h"
#include "base/own_process.h"

namespace launcher {

namespace {
// Where the folder part of a name ends: the last backslash, or 0 for a file
// at the top.
std::size_t folderUnits(const StampedFile& f) {
  std::size_t cut = f.nameUnits;
  while (cut > 0 && f.name[cut - 1] != u'\\') --cut;
  return cut == 0 ? 0 : cut - 1;
}

int compareUnits(const char16_t* a, std::size_t aUnits, const char16_t* b, std::size_t bUnits) {
  const std::size_t n = aUnits < bUnits ? aUnits : bUnits;
  for (std::size_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  }
  return aUnits == bUnits ? 0 : aUnits < bUnits ? -1 : 1;
}

// Files in order of their folder, then of their name within it.
struct ByFolderThenLeaf {
  const StampedFile* files;
  bool operator()(std::uint32_t x, std::uint32_t y) const {
    const StampedFile& a = files[x];
    const StampedFile& b = files[y];
    const std::size_t af = folderUnits(a), bf = folderUnits(b);
    const int folders = compareUnits(a.name, af, b.name, bf);
    if (folders != 0) return folders < 0;
    const std::size_t al = af == 0 ? 0 : af + 1, bl = bf == 0 ? 0 : bf + 1;
    return compareUnits(a.name + al, a.nameUnits - al, b.name + bl, b.nameUnits - bl) < 0;
  }
};

std::uint64_t ticks(const LARGE_INTEGER& t) { return static_cast<std::uint64_t>(t.QuadPart); }

// Lists the folder at `path` and sets what it finds for the files
// `order[first..last)`, which all lie in it, sorted by leaf name.
void listOneFolder(FolderLister* listing, const wchar_t* path, StampedFile* files, const std::uint32_t* order,
                   std::size_t first, std::size_t last) {
  HANDLE folder = CreateFileW(path, FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (folder == INVALID_HANDLE_VALUE) return;
  const std::size_t leafAt = folderUnits(files[order[first]]);
  const std::size_t skip = leafAt == 0 ? 0 : leafAt + 1;
  FILE_INFO_BY_HANDLE_CLASS kind = FileIdBothDirectoryRestartInfo;
  while (GetFileInformationByHandleEx(folder, kind, listing->entries, kListingBytes)) {
    kind = FileIdBothDirectoryInfo;
    for (std::size_t at = 0;;) {
      const auto* entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(listing->entries + at);
      const char16_t* leaf = reinterpret_cast<const char16_t*>(entry->FileName);
      const std::size_t leafUnits = entry->FileNameLength / sizeof(wchar_t);
      const bool plainFile = (entry->FileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
      const std::uint32_t* hit = std::lower_bound(order + first, order + last, 0u, [&](std::uint32_t i, std::uint32_t) {
        return compareUnits(files[i].name + skip, files[i].nameUnits - skip, leaf, leafUnits) < 0;
      });
      if (plainFile && hit != order + last &&
          compareUnits(files[*hit].name + skip, files[*hit].nameUnits - skip, leaf, leafUnits) == 0) {
        StampedFile& f = files[*hit];
        f.found = true;
        f.size = ticks(entry->EndOfFile);
        f.stamp = {ticks(entry->LastWriteTime), ticks(entry->ChangeTime), ticks(entry->FileId)};
      }
      if (entry->NextEntryOffset == 0) break;
      at += entry->NextEntryOffset;
    }
  }
  CloseHandle(folder);
}

// The helper thread needs little stack: its buffers are the listing's.
constexpr std::size_t kHelperStackBytes = 64 << 10;

// Lists folders as they come until none is left.
void listFolders(FolderListing* l, FolderLister* lister) {
  for (;;) {
    const std::uint32_t folder = atomicAdd<std::uint32_t>(l->next, 1);
    if (folder >= l->folders) return;
    const std::size_t first = l->folderStarts[folder], last = l->folderStarts[folder + 1];
    const StampedFile& head = l->files[l->order[first]];
    const std::size_t units = folderUnits(head);
    // The folder's path; one that would not fit is a folder not listed.
    if (l->directoryUnits + 1 + units >= kPathUnits) continue;
    wchar_t* path = lister->path;
    copyWide(path, kPathUnits, l->directory);
    if (units != 0) {
      path[l->directoryUnits] = L'\\';
      for (std::size_t i = 0; i < units; ++i) path[l->directoryUnits + 1 + i] = static_cast<wchar_t>(head.name[i]);
      path[l->directoryUnits + 1 + units] = 0;
    }
    listOneFolder(lister, path, l->files, l->order, first, last);
  }
}
}  // namespace

bool listFolderStamps(FolderListing* l, const wchar_t* directory, StampedFile* files, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) files[i].found = false;
  if (count == 0) return true;
  auto* order = static_cast<std::uint32_t*>(std::malloc(count * sizeof(std::uint32_t)));
  auto* starts = static_cast<std::size_t*>(std::malloc((count + 1) * sizeof(std::size_t)));
  if (order == nullptr || starts == nullptr) {
    std::free(order);
    std::free(starts);
    return false;
  }
  for (std::size_t i = 0; i < count; ++i) order[i] = static_cast<std::uint32_t>(i);
  std::sort(order, order + count, ByFolderThenLeaf{files});
  std::size_t folders = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const StampedFile& f = files[order[i]];
    const StampedFile* before = i == 0 ? nullptr : &files[order[i - 1]];
    if (before == nullptr || compareUnits(f.name, folderUnits(f), before->name, folderUnits(*before)) != 0) {
      starts[folders++] = i;
    }
  }
  starts[folders] = count;

  l->directory = directory;
  l->directoryUnits = wideLength(directory);
  l->files = files;
  l->order = order;
  l->folderStarts = starts;
  l->folders = folders;
  atomicStore<std::uint32_t>(l->next, 0);
  const bool two = folders >= 2 && moreThanOneProcessor() &&
                   startThread(
                       &l->helper, kHelperStackBytes,
                       [](void* context) {
                         FolderListing* const listing = static_cast<FolderListing*>(context);
                         listFolders(listing, &listing->second);
                       },
                       l);
  listFolders(l, &l->main);
  if (two) joinThread(&l->helper);
  std::free(order);
  std::free(starts);
  return true;
}

}  // namespace launcher
