// The sibling version folders and their indexes (see sibling_versions.h).
#include "archive/versions/sibling_versions.h"

#include <windows.h>

#include <cstdlib>

#include "archive/writing/index_file.h"
#include "format/launcher_identity.h"

namespace launcher {

namespace {

bool hexDigit(wchar_t c) { return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F'); }

wchar_t lower(wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c; }

// A name of the version identifier's form, and not `own` (the identifier's
// units; Windows takes either case for one folder).
bool versionName(const wchar_t* name, const wchar_t* own) {
  std::size_t i = 0;
  bool same = true;
  for (; name[i] != 0; ++i) {
    if (i >= format::kVersionIdentifierDigits || !hexDigit(name[i])) return false;
    same = same && lower(name[i]) == lower(own[i]);
  }
  return i == format::kVersionIdentifierDigits && !same;
}

// Appends `units` units of `text` at out[*used]; false when it won't fit.
bool append(wchar_t* out, std::size_t* used, const wchar_t* text, std::size_t units) {
  if (*used + units + 1 > kPathUnits) return false;
  for (std::size_t i = 0; i < units; ++i) out[*used + i] = text[i];
  *used += units;
  out[*used] = 0;
  return true;
}

// Every component of `path` from unit `from` on (each ends at a backslash
// or the end) a folder and none a reparse point.
bool plainFoldersFrom(wchar_t* path, std::size_t from) {
  for (std::size_t i = from;; ++i) {
    const wchar_t c = path[i];
    if (c != L'\\' && c != 0) continue;
    if (i > from) {
      path[i] = 0;
      const DWORD attributes = GetFileAttributesW(path);
      path[i] = c;
      if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
          (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        return false;
      }
    }
    if (c == 0) return true;
  }
}

// Keeps `candidate` among the newest kMaxSiblingVersions; false when it is
// older than every kept one and the list is full (the caller frees it).
bool keep(SiblingVersions* found, const SiblingVersion& candidate) {
  std::size_t at = found->count;
  while (at > 0 && found->items[at - 1].indexWritten < candidate.indexWritten) --at;
  if (at == kMaxSiblingVersions) return false;
  if (found->count == kMaxSiblingVersions) {
    std::free(found->items[kMaxSiblingVersions - 1].bytes);
    --found->count;
  }
  for (std::size_t i = found->count; i > at; --i) found->items[i] = found->items[i - 1];
  found->items[at] = candidate;
  ++found->count;
  return true;
}

}  // namespace

bool findVersionPlace(const wchar_t* directory, const format::LauncherSettings& settings, VersionPlace* place) {
  if (!settings.identified || !settings.versionPlaced) return false;
  const std::size_t units = wideLength(directory);
  const std::size_t digits = format::kVersionIdentifierDigits;
  const std::size_t tail = settings.versionTailUnits;
  if (units < tail + digits + 2) return false;
  const std::size_t at = units - tail - digits;
  if (directory[at - 1] != L'\\' || (tail != 0 && directory[at + digits] != L'\\')) return false;
  const std::u16string own = format::versionIdentifier(settings.archive);
  for (std::size_t i = 0; i < digits; ++i) {
    if (directory[at + i] != static_cast<wchar_t>(own[i])) return false;
  }
  *place = {at, at + digits, units};
  return true;
}

std::size_t findSiblingVersions(SiblingVersions* found, const wchar_t* directory,
                                const format::LauncherSettings& settings, bool completeOnly) {
  found->count = 0;
  VersionPlace place;
  if (!findVersionPlace(directory, settings, &place)) return 0;
  const wchar_t* own = directory + place.versionAt;
  // <versions folder>\* : the folder's own listing, long names only.
  wchar_t* path = found->scratch;
  std::size_t used = 0;
  if (!append(path, &used, directory, place.versionAt) || !append(path, &used, L"*", 1)) return 0;
  WIN32_FIND_DATAW entry;
  HANDLE listing = FindFirstFileExW(path, FindExInfoStandard, &entry, FindExSearchNameMatch, nullptr, 0);
  if (listing == INVALID_HANDLE_VALUE) return 0;
  std::uint64_t budget = kMaxSiblingIndexBytes;
  std::size_t looked = 0;
  do {
    if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
        (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 || !versionName(entry.cFileName, own)) {
      continue;
    }
    if (++looked > kMaxVersionNamesLooked) break;
    SiblingVersion candidate{};
    std::size_t units = 0;
    if (!append(candidate.directory, &units, directory, place.versionAt) ||
        !append(candidate.directory, &units, entry.cFileName, format::kVersionIdentifierDigits) ||
        !append(candidate.directory, &units, directory + place.tailAt, place.units - place.tailAt)) {
      continue;
    }
    // The name listed was a plain folder; what the tail adds below it must
    // be too.
    if (place.tailAt != place.units && !plainFoldersFrom(candidate.directory, place.versionAt)) continue;
    if (!readOtherIndexFile(candidate.directory, budget, &candidate.bytes, &candidate.size, &candidate.indexWritten)) {
      continue;
    }
    budget -= candidate.size;
    const bool sibling = format::readIndex(candidate.bytes, candidate.size, &candidate.view) == format::kOk &&
                         candidate.view.header.application == settings.application &&
                         candidate.view.header.archive != settings.archive &&
                         (candidate.view.header.complete || !completeOnly);
    if (!sibling || !keep(found, candidate)) std::free(candidate.bytes);
  } while (FindNextFileW(listing, &entry));
  FindClose(listing);
  return found->count;
}

void releaseSiblingVersions(SiblingVersions* found) {
  for (std::size_t i = 0; i < found->count; ++i) std::free(found->items[i].bytes);
  found->count = 0;
}

}  // namespace launcher
