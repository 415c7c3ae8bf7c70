// The extraction directory's index (format/dir_index.h) over one start, its
// state one struct of the extraction's. At the start it reads the index the
// folder holds; with the stamp check (ReuseCheck::kStamp) and an index that
// is sound, of this application and archive, and complete, it lists each
// folder of the tree once and vouches for every file whose size and stamp are
// the index's and whose times lie far enough before the index's own writing;
// the reuse check takes a vouched file as in place without opening it
// (indexVouches), and checks every other file by its contents. Before the
// start writes its first file, an index found there is replaced by one marked
// incomplete, which vouches for nothing, so that a start cut short can't
// leave an index describing files it has since changed. Once every file is
// written and closed, a start that wrote a file, found no index of its own,
// or checked any file by its contents writes the index anew: the archive's
// records (read by the extraction loop, or from the record tables of the
// frames it passed over) with the stamps a listing of their folders gives
// before the application starts.
//
// A launcher without identities (a stub built with CMake alone) keeps no
// index. Failures of the index are never the start's: a start that can't
// read, list or write it checks contents, and the next start does again.
#pragma once

#include <cstddef>
#include <cstdint>

#include "archive/writing/folder_stamps.h"
#include "format/attached_format.h"
#include "format/launcher_settings.h"

namespace launcher {

struct CreatedObjects;

// A file whose last-write or change time lies within this many 100-ns
// units before the index's own last-write time (or after it) is not
// vouched for: a change made within the same tick of the file system's
// clock as the stamp was taken (2 s on FAT, a scheduler tick on NTFS) would
// leave the stamp as it was.
constexpr std::uint64_t kRacyStampTicks = 30000000;  // 3 s

// A record as the index lists it: where its name lies in a names buffer,
// its size and stored checksum.
struct Listed {
  std::uint64_t record;
  std::size_t nameAt;
  std::size_t nameUnits;
  std::uint64_t size;
  std::uint32_t storedChecksum;
  bool vouched;
};

// Records and their names in buffers that grow; `failed` once memory ran
// out, after which nothing more is kept.
struct RecordList {
  Listed* items = nullptr;
  std::size_t count = 0, capacity = 0;
  char16_t* names = nullptr;
  std::size_t nameUnits = 0, nameCapacity = 0;
  bool failed = false;
};

// The archive's records for the index, as the walk over the record tables
// merges them with those the extraction loop read.
struct IndexMerge {
  const RecordList* read;
  RecordList* out;
  std::uint64_t record;  // the archive index of the next entry the walk gives
  std::size_t nextRead;  // the first of `read` not yet merged
  char16_t name[format::kNameUnits];
};

// The index's state for one start (the extraction's). Set up by
// beginExtractionIndex on the main thread; `vouched` is read by the reuse
// check's threads from then on and changes no more. Its fields are
// extraction_index.cpp's.
struct ExtractionIndex {
  CreatedObjects* created = nullptr;  // what the index file is created with; set by its maker
  const wchar_t* directory = nullptr;
  format::LauncherSettings settings;
  const unsigned char* attached = nullptr;
  std::uint64_t attachedSize = 0;
  bool keeps = false;                // the launcher has identities: it keeps an index
  bool foundSound = false;           // a sound index stood in the folder at the start
  bool foundOwn = false;             // ... of this application and archive, and complete
  bool allVouched = false;           // the stamp check vouched for every file the index lists
  bool wrote = false;                // this start handed a file to be written
  RecordList vouched;                // the stamp check: the index's entries, in record order
  RecordList read;                   // the records the extraction loop read
  IndexMerge merge;                  // the records for the index, as they are gathered at the end
  FolderListing listing;             // the listings of the tree's folders
  unsigned char* pending = nullptr;  // the index listExtractionIndex made, sealed
  std::size_t pendingBytes = 0;
};

// Whether a file `listed` (its size and stamp as a folder's listing shows
// them) is the one an index written at `indexWritten` recorded with `size`
// and `stamp`: a plain file of that size and known stamp, its times far
// enough before the index's writing. The stamp check's rule, for this
// folder's index and a sibling version's alike.
bool stampHolds(const StampedFile& listed, std::uint64_t size, const format::FileStamp& stamp,
                std::uint64_t indexWritten);

// The same but for the change time: the file the index recorded, its
// contents last written then, whatever was done to its attributes or names
// since (a hard link made to it moves its change time). Enough to link it
// from a sibling version; not to vouch for it unread.
bool contentsStampHolds(const StampedFile& listed, std::uint64_t size, const format::FileStamp& stamp,
                        std::uint64_t indexWritten);

// At the start, under the extraction lock, before anything is checked or
// written; `directory` and `attached` (the whole attached data, `attachedSize`
// bytes) stay as they are until writeExtractionIndex.
void beginExtractionIndex(ExtractionIndex* x, const wchar_t* directory, const format::LauncherSettings& settings,
                          const unsigned char* attached, std::uint64_t attachedSize);

// Whether the index vouches for record `record`'s file (its archive index,
// name and size as the record or its table entry gives them): then
// `*checksum` is the stored checksum the index holds for it. Any thread.
bool indexVouches(const ExtractionIndex* x, std::uint64_t record, const char16_t* name, std::size_t nameUnits,
                  std::uint64_t size, std::uint32_t* checksum);

// Whether the folder held no complete index of this launcher's own at the
// start (a new or incomplete version folder): one that may start from a
// sibling version's files.
bool indexFolderIsNew(const ExtractionIndex* x);

// A record's file linked from a sibling version, whose stamp held there and
// whose link the folder's listing shows: with the stamp check, vouched for
// as if this folder's index had listed it. Called for every record in
// order, before the extraction, `linked` telling which (main thread).
void indexNoteLinked(ExtractionIndex* x, std::uint64_t record, const char16_t* name, std::size_t nameUnits,
                     std::uint64_t size, std::uint32_t storedChecksum, bool linked);

// Every record the extraction loop reads, in order (main thread).
void indexNoteRecord(ExtractionIndex* x, std::uint64_t record, const char16_t* name, std::size_t nameUnits,
                     std::uint64_t size, std::uint32_t storedChecksum);

// Before the start hands its first file to be written, and before each
// after (main thread).
void indexBeforeWrite(ExtractionIndex* x);

// Once every file is written and closed, still under the lock and before
// the application starts (which may change its own files): decides whether
// the index is written anew and, if so, lists its stamps now.
// `everyRecordRead`: the extraction loop read every record of the archive
// (it passed over no frame).
void listExtractionIndex(ExtractionIndex* x, bool everyRecordRead);

// Writes the index listExtractionIndex made, if it made one: still under
// the lock, but once the application has been started, so that writing
// it overlaps the application's own start instead of delaying it (it is
// not flushed: extraction_index.cpp says why).
void writeExtractionIndex(ExtractionIndex* x);

}  // namespace launcher
