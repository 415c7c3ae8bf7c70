// A new version started from the one before: before the extraction of a
// folder that holds no complete index of its own (a new or incomplete
// version folder), every record whose file a complete sibling version
// (sibling_versions.h) holds under the same name, with the same size and
// stored checksum and a stamp its listing shows unchanged since that
// sibling's index was written, is made a hard link to the sibling's file
// instead of being decoded. The extraction then runs as an update over the
// folder: the reuse check finds the linked files in place, frames whose
// files are all there are stepped over, and only what no sibling held is
// decoded and written.
//
// Which stamp: to be linked, the sibling's file must show the index's
// size, last-write time and file id, its last write well before the
// index's writing. A link may move a file's change time (it does under
// Wine on the test machine's file system; nothing here depends on whether
// it does), so a file another version linked since may show a newer change
// time than its index recorded; it is still the file the index describes
// and is linked. A linked file is checked as the reuse
// check would check it: by its contents (`content`), or, with `stamp`,
// left unread only where the sibling's whole stamp held, change time
// included, and the folder's listing shows the link to that very file;
// every other linked file is read once. A linked file that differs is
// replaced by the writer, never written into (file_calls.h).
//
// Why the same name and not any name of that size and checksum: a CRC-32
// can't tell two files apart by chance one time in 2^32, which the reuse
// check accepts for a file that keeps its name (as an update in place
// does); over every pair of files of one size in a tree it would be a
// chance many times that, and the content check could not see the wrong
// file (its CRC is the record's).
//
// Where the volume can't link (FAT, exFAT, a share: ERROR_INVALID_FUNCTION,
// ERROR_NOT_SUPPORTED, ERROR_NOT_SAME_DEVICE, ERROR_ACCESS_DENIED) the
// linking stops and the files are unpacked, as a first start's are: a copy
// would read the sibling's bytes and write them again, which costs what
// decoding them does once their frame is decoded for a changed file anyway,
// and would be a second way of writing a file. Any other failure leaves
// that one record to the extraction.
//
// A launcher packed to run elevated never links: a link shares the file
// (its contents and its security descriptor) with the sibling's folder,
// which the user may write, and its protected folder must hold only files
// no one else can change.
//
// Crash safety: before the first link an index found in the folder is
// replaced by an incomplete one (as before the first write); a start cut
// short leaves links and no complete index, and the next start links again
// (a link already there, to the sibling's same file, counts as made) and
// checks the rest as any update does.
#pragma once

#include <cstddef>
#include <cstdint>

#include "archive/versions/sibling_versions.h"
#include "archive/writing/folder_stamps.h"
#include "archive/writing/extraction_index.h"

namespace launcher {

struct DirectoryCache;

// A record of the archive as the record tables give it, and what linking
// found for it. Its fields are version_links.cpp's.
struct LinkRecord {
  std::size_t nameAt;
  std::size_t nameUnits;
  std::uint64_t size;
  std::uint32_t storedChecksum;
  std::uint32_t sibling;  // the sibling its file is linked from; kNotLinked for none
  std::uint64_t fileId;   // the sibling's file's id, as its listing showed it
  bool trusted;           // the sibling's whole stamp held: the stamp check may leave it unread
};
constexpr std::uint32_t kNotLinked = 0xFFFFFFFFu;

// The linking's state for one start (the extraction's; main thread).
struct VersionLinks {
  SiblingVersions siblings;
  FolderListing listing;
  LinkRecord* records;
  std::size_t count, capacity;
  char16_t* names;
  std::size_t nameUnits, nameCapacity;
  bool failed;  // memory ran out: nothing is linked
  char16_t name[format::kNameUnits];
  wchar_t target[kPathUnits];
  wchar_t source[kPathUnits];
  std::size_t linked;  // files this start found linked to a sibling's, made now or before
};

// Links what siblings hold into `directory` (under its lock, after
// beginExtractionIndex and before the extraction); `attached` is the whole
// attached data. Returns how many records' files are linked.
std::size_t linkFromSiblings(VersionLinks* v, ExtractionIndex* index, DirectoryCache* directories,
                             const wchar_t* directory, const unsigned char* attached, std::uint64_t attachedSize);

}  // namespace launcher
