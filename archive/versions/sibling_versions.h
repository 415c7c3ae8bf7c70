// The folders of an application's other versions beside this start's own
// (its siblings), and their indexes: what a new version starts from, and
// what a tidy-up may look at.
//
// Which part of the extraction directory is the version the packer
// records (format/launcher_settings.h, versionPlaced): the version
// identifier stands as a whole path component, followed by literal text
// the launcher knows the length of. A sibling is then <versions
// folder>\<name>\<that text> for every <name> of the identifier's form (12
// hexadecimal digits) in the versions folder other than this start's own.
// A spec without {VERSION} in that form records no place, and its start
// never looks at another folder.
//
// What counts as a sibling: its index (format/dir_index.h) is sound and of
// this application, of another archive than this launcher's. The names
// come from the versions folder's own listing (its direct entries, long
// names only, never a name an index gives); an entry that is a reparse
// point (a link or a junction), on the way down to a sibling's folder or
// as its index, is passed over, never followed. Bounded: at most
// kMaxVersionNamesLooked names looked at, at most kMaxSiblingVersions kept
// (the newest indexes), at most kMaxSiblingIndexBytes of indexes read in
// all. Nothing here writes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/bounded_text.h"
#include "format/dir_index.h"
#include "format/launcher_settings.h"

namespace launcher {

// Entries of the versions folder of the identifier's form looked at; a
// folder holding more versions than this is a folder no start reads whole.
constexpr std::size_t kMaxVersionNamesLooked = 256;
// Siblings kept, newest index first (a new version starts from the last
// few; older ones hold little that these don't).
constexpr std::size_t kMaxSiblingVersions = 8;
// Bytes of siblings' indexes read in all (an index of 20,000 files is
// about 2 MiB).
constexpr std::uint64_t kMaxSiblingIndexBytes = 64ull << 20;

// Where the version identifier stands in a start's extraction directory:
// its first unit, and where the tail after it begins.
struct VersionPlace {
  std::size_t versionAt;
  std::size_t tailAt;
  std::size_t units;  // the directory's
};

// Whether `directory` is a version folder as `settings` place it: the
// packer recorded the place and this launcher's version identifier stands
// there, as a whole component below a folder.
bool findVersionPlace(const wchar_t* directory, const format::LauncherSettings& settings, VersionPlace* place);

struct SiblingVersion {
  wchar_t directory[kPathUnits];  // the sibling's extraction directory
  unsigned char* bytes;           // its index, whole (std::malloc'd)
  std::uint64_t size;
  std::uint64_t indexWritten;  // the index file's last-write time
  format::IndexView view;      // read: its header, its entries in `bytes`
};

// The siblings found, newest index first.
struct SiblingVersions {
  std::size_t count;
  SiblingVersion items[kMaxSiblingVersions];
  wchar_t scratch[kPathUnits];
};

// Finds the siblings of `directory` (this start's extraction directory) as
// `settings` place it; none when the place is not recorded or not there.
// `completeOnly`: only siblings whose index is complete. Returns their
// count; release them with releaseSiblingVersions.
std::size_t findSiblingVersions(SiblingVersions* found, const wchar_t* directory,
                                const format::LauncherSettings& settings, bool completeOnly);

void releaseSiblingVersions(SiblingVersions* found);

}  // namespace launcher
