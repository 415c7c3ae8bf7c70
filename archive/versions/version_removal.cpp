// The removal of one version no launcher runs (see version_removal.h).
#include "archive/versions/version_removal.h"

#include <cstdlib>

#include "archive/trust/extraction_lock.h"
#include "archive/versions/relative_files.h"
#include "archive/writing/delete_calls.h"
#include "format/dir_index.h"

namespace launcher {

namespace {

constexpr ULONG kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// WriteFile and ReadFile take at most 4 GiB a call; an index is far
// smaller, the pieces keep each call modest.
constexpr DWORD kPieceBytes = 1 << 20;

// The index's two names as the system's calls take them, with their units.
struct IndexNames {
  wchar_t index[sizeof format::kIndexName / sizeof(char16_t)];
  wchar_t temporary[sizeof format::kIndexTemporaryName / sizeof(char16_t)];
  std::size_t indexUnits, temporaryUnits;
};

IndexNames indexNames() {
  IndexNames n;
  n.indexUnits = sizeof n.index / sizeof n.index[0] - 1;
  n.temporaryUnits = sizeof n.temporary / sizeof n.temporary[0] - 1;
  for (std::size_t i = 0; i <= n.indexUnits; ++i) n.index[i] = static_cast<wchar_t>(format::kIndexName[i]);
  for (std::size_t i = 0; i <= n.temporaryUnits; ++i) {
    n.temporary[i] = static_cast<wchar_t>(format::kIndexTemporaryName[i]);
  }
  return n;
}

// `name` below `folder`, removed if it is there and may go; false only
// when it is there and stays.
bool removeFileNamed(HANDLE folder, const wchar_t* name, std::size_t units) {
  HANDLE file = nullptr;
  const Opened opened = openRelative(folder, name, units, Kind::kFile, DELETE, kShareAll, &file);
  if (opened == Opened::kMissing) return true;
  if (opened != Opened::kOpen) return false;
  const bool marked = markForDeletion(file);
  CloseHandle(file);
  return marked;
}

// The index below `top`, whole, into a buffer the caller frees.
bool readIndexBelow(HANDLE top, const IndexNames& names, unsigned char** bytes, std::size_t* size) {
  HANDLE file = nullptr;
  if (openRelative(top, names.index, names.indexUnits, Kind::kFile, FILE_READ_DATA, kShareAll, &file) !=
      Opened::kOpen) {
    return false;
  }
  LARGE_INTEGER length;
  bool ok = GetFileSizeEx(file, &length) != 0 && length.QuadPart > 0 &&
            static_cast<std::uint64_t>(length.QuadPart) <= format::kMaxIndexBytes;
  const std::size_t want = ok ? static_cast<std::size_t>(length.QuadPart) : 0;
  unsigned char* buffer = ok ? static_cast<unsigned char*>(std::malloc(want)) : nullptr;
  std::size_t got = 0;
  while (buffer != nullptr && got < want) {
    const DWORD piece = want - got < kPieceBytes ? static_cast<DWORD>(want - got) : kPieceBytes;
    DWORD read = 0;
    if (!ReadFile(file, buffer + got, piece, &read, nullptr) || read == 0) break;
    got += read;
  }
  CloseHandle(file);
  if (buffer == nullptr || got != want) {
    std::free(buffer);
    return false;
  }
  *bytes = buffer;
  *size = want;
  return true;
}

// The index, marked incomplete, written under the temporary name beside
// it, flushed, and renamed over it.
bool markIndexBelow(HANDLE top, const IndexNames& names, unsigned char* bytes, std::size_t size) {
  format::markIndexIncomplete(bytes, size);
  if (!removeFileNamed(top, names.temporary, names.temporaryUnits)) return false;
  HANDLE file = nullptr;
  if (!createRelative(top, names.temporary, names.temporaryUnits, &file)) return false;
  std::size_t put = 0;
  while (put < size) {
    const DWORD piece = size - put < kPieceBytes ? static_cast<DWORD>(size - put) : kPieceBytes;
    DWORD written = 0;
    if (!WriteFile(file, bytes + put, piece, &written, nullptr) || written != piece) break;
    put += written;
  }
  const bool marked =
      put == size && FlushFileBuffers(file) != 0 && renameRelative(file, top, names.index, names.indexUnits);
  if (!marked) markForDeletion(file);
  CloseHandle(file);
  return marked;
}

// Where a name's last component begins (0 for a name of one component).
std::size_t leafOf(const wchar_t* name, std::size_t units) {
  std::size_t at = units;
  while (at > 0 && name[at - 1] != L'\\') --at;
  return at;
}

bool stopped(const Atomic<std::uint32_t>* stop) { return atomicLoad(*stop) != 0; }

// The index's entry `entry` read at `*offset` into `r->name`; false when it
// can't be read.
bool nextEntry(VersionRemoval* r, const format::IndexView& view, std::uint64_t* offset, format::IndexEntry* entry) {
  char16_t name[format::kNameUnits];
  if (!format::readIndexEntry(view, offset, name, entry)) return false;
  for (std::size_t i = 0; i <= entry->nameUnits; ++i) r->name[i] = static_cast<wchar_t>(name[i]);
  return true;
}

enum class FilesGone { kAll, kSome, kStopped };

// Step 5: every listed file that is still the launcher's own.
FilesGone removeListedFiles(VersionRemoval* r, const format::IndexView& view, const Atomic<std::uint32_t>* stop) {
  bool left = false;
  std::uint64_t offset = 0;
  for (std::uint32_t i = 0; i < view.header.count; ++i) {
    if (stopped(stop)) return FilesGone::kStopped;
    format::IndexEntry entry;
    if (!nextEntry(r, view, &offset, &entry)) return FilesGone::kSome;
    const std::size_t leaf = leafOf(r->name, entry.nameUnits);
    // A file is done with only on a verdict: gone, removed, or plainly
    // not the launcher's own. A folder on the way that is gone took the
    // file with it; one that is a link is not the launcher's, nor anything
    // below it. Whatever can't be told (held, an unknown reparse point, a
    // failed call) is left, and the index with it.
    const Walked walked = walkTo(&r->tree, r->name, leaf == 0 ? 0 : leaf - 1);
    if (walked != Walked::kThere) {
      if (walked == Walked::kRefused) left = true;
      continue;
    }
    HANDLE file = nullptr;
    const Opened opened = openRelative(walkedFolder(&r->tree), r->name + leaf, entry.nameUnits - leaf, Kind::kFile,
                                       DELETE, kShareAll, &file);
    if (opened != Opened::kOpen) {
      if (opened == Opened::kHeld || opened == Opened::kRefused) left = true;
      continue;
    }
    // The stamp is read from the open file, so that what is judged is what
    // goes. The change time is not compared: a hard link made to the file
    // (a newer version that starts from this one) or removed changes it,
    // and the file is still the one the launcher wrote.
    HeldFile held;
    if (!describeOpenFile(file, &held) || held.link) {
      left = true;
    } else if (entry.stamp.known() && held.size == entry.size && held.lastWriteTime == entry.stamp.lastWriteTime &&
               held.fileId == entry.stamp.fileId && !markForDeletion(file)) {
      left = true;
    }
    CloseHandle(file);
  }
  return left ? FilesGone::kSome : FilesGone::kAll;
}

// Step 6's folders below the extraction directory: from each listed file's
// folder up, each while it is empty. Any order of files does: a folder
// that still holds another listed folder goes when the climb from that
// one reaches it.
bool removeEmptiedFolders(VersionRemoval* r, const format::IndexView& view, const Atomic<std::uint32_t>* stop) {
  std::uint64_t offset = 0;
  r->climbedUnits = 0;
  for (std::uint32_t i = 0; i < view.header.count; ++i) {
    if (stopped(stop)) return false;
    format::IndexEntry entry;
    if (!nextEntry(r, view, &offset, &entry)) return false;
    const std::size_t leaf = leafOf(r->name, entry.nameUnits);
    if (leaf == 0) continue;
    // Files of one folder mostly stand together in an archive's order: the
    // climb from a folder is made once for each run of them.
    const std::size_t folderUnits = leaf - 1;
    bool same = folderUnits == r->climbedUnits;
    for (std::size_t k = 0; k < folderUnits && same; ++k) same = r->climbed[k] == r->name[k];
    if (same) continue;
    for (std::size_t k = 0; k < folderUnits; ++k) r->climbed[k] = r->name[k];
    r->climbedUnits = folderUnits;
    if (walkTo(&r->tree, r->name, folderUnits) != Walked::kThere) continue;
    while (r->tree.depth > 0 && removeDeepestFolder(&r->tree)) {}
  }
  endFolderWalk(&r->tree);
  return true;
}

VersionRemoved removeLocked(VersionRemoval* r, HANDLE versions, const wchar_t* relative,
                            const format::Identity& application, const Atomic<std::uint32_t>* stop) {
  std::size_t units = wideLength(relative);
  while (units > 0 && relative[units - 1] == L'\\') --units;  // a spec's tail of "\" names the same folder
  const std::size_t leaf = leafOf(relative, units);
  if (units == leaf) return VersionRemoved::kPassed;
  // Step 2: the extraction directory, for deleting; held, it won't open.
  beginFolderWalk(&r->chain, versions);
  HANDLE top = nullptr;
  if (walkTo(&r->chain, relative, leaf == 0 ? 0 : leaf - 1) != Walked::kThere ||
      openRelative(walkedFolder(&r->chain), relative + leaf, units - leaf, Kind::kFolder,
                   DELETE | FILE_LIST_DIRECTORY | FILE_TRAVERSE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                   &top) != Opened::kOpen) {
    endFolderWalk(&r->chain);
    return VersionRemoved::kPassed;
  }
  // Step 3: its index, of this application. An incomplete one that lists
  // no file is a start's that was cut short: it says nothing of which
  // files are the launcher's, and the version's next start repairs it.
  const IndexNames names = indexNames();
  unsigned char* bytes = nullptr;
  std::size_t size = 0;
  format::IndexView view;
  VersionRemoved result = VersionRemoved::kPassed;
  if (readIndexBelow(top, names, &bytes, &size) && format::readIndex(bytes, size, &view) == format::kOk &&
      view.header.application == application && (view.header.complete || view.header.count > 0) &&
      (!view.header.complete || markIndexBelow(top, names, bytes, size))) {  // step 4
    beginFolderWalk(&r->tree, top);
    const FilesGone files = removeListedFiles(r, view, stop);
    if (files == FilesGone::kStopped) {
      result = VersionRemoved::kStopped;
    } else if (files == FilesGone::kSome) {
      result = VersionRemoved::kLeft;
    } else if (!removeEmptiedFolders(r, view, stop)) {
      result = VersionRemoved::kStopped;
    } else {
      // The index goes last of the files, and only once nothing else is
      // left in the extraction directory: until then (a file of the
      // user's, one still held open that a classic delete left pending) a
      // later start can still tell which files are the launcher's, and
      // finishes the job; the entries of those gone are simply missing.
      removeFileNamed(top, names.temporary, names.temporaryUnits);
      if (folderHoldsOnly(top, names.index, names.indexUnits) && removeFileNamed(top, names.index, names.indexUnits)) {
        result = VersionRemoved::kRemoved;
      } else {
        result = VersionRemoved::kLeft;
      }
    }
    endFolderWalk(&r->tree);
  }
  std::free(bytes);
  if (result == VersionRemoved::kRemoved) {
    // The extraction directory, then the folders of the spec's tail up to
    // the version's own: each only while it is empty.
    const bool gone = markForDeletion(top);
    CloseHandle(top);
    if (gone) {
      while (r->chain.depth > 0 && removeDeepestFolder(&r->chain)) {}
    }
  } else {
    CloseHandle(top);
  }
  endFolderWalk(&r->chain);
  return result;
}

}  // namespace

VersionRemoved removeVersion(VersionRemoval* r, HANDLE versions, const wchar_t* directory, const wchar_t* relative,
                             const format::Identity& application, const Atomic<std::uint32_t>* stop) {
  // Step 1 and step 7.
  ExtractionLock lock{};
  lockExtractionDirectory(&lock, directory, 0);
  if (lock.held == nullptr) return VersionRemoved::kPassed;
  const VersionRemoved result = removeLocked(r, versions, relative, application, stop);
  unlockExtractionDirectory(&lock);
  return result;
}

}  // namespace launcher
