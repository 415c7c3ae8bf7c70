// Passing over a data frame whose files are all in place, without decoding
// it: at a frame boundary, a record table ahead of the next frame says which
// records that frame holds; when the table and the frame's headers hold and
// every listed file already has the stored checksum, the input moves past
// the table and the frame. Otherwise nothing moves and the frame is decoded
// as if no table were there; the checksums computed for the table are kept
// so that its records need not be checksummed again.
//
// The checksums of existing files come from the caller: the launcher reads
// the disk, the fuzzer answers from its input. Portable C++.
#pragma once

#include <cstddef>
#include <cstdint>

#include "format/attached_format.h"
#include "format/record_table.h"
#include "format/stream_reader.h"

namespace format {

// A record table's check as its caller hands it over: the table, the
// archive index of its first entry, where each entry starts among the
// table's entries (the frame table's, which outlive the call), and room for one
// answer per entry (also the frame table's). The table itself is the caller's and
// may be gone once the check returns. An answer is the existing file's checksum by the
// stored-checksum rule (it fits in 32 bits) or kNoFile for a file that is
// missing, of another size or can't be read, so that it matches no stored
// checksum.
constexpr std::uint64_t kNoFile = ~0ull;
constexpr std::uint64_t kUnchecked = ~1ull;
struct TableCheck {
  const RecordTable* table;
  std::uint64_t firstRecord;
  const std::uint32_t* entryOffsets;  // table->count offsets
  std::uint64_t* answers;             // table->count answers
};

// What a table's check found: the first entry whose file differs from the
// front and the last from the back (both the table's count when every file
// matches; the same entry when only one differs). Every answer before the
// first and after the last is in; those between may not be.
struct TableVerdict {
  std::uint32_t firstDiffering;
  std::uint32_t lastDiffering;
};

// Entry `i` of a check: its name (kNameUnits units) and fields. False when
// the entry can't be read; its file then counts as differing.
bool readCheckEntry(const TableCheck& check, std::uint32_t i, char16_t* name, TableEntry* entry);

struct ExistingFiles {
  void* context;
  // The checksum of the existing file for record `record` (its index in the
  // archive, from 0) named `name` (`nameUnits` units, NUL-terminated) and
  // `size` bytes long, by the stored-checksum rule. False when there is no
  // such file, it can't be read, or its size is not `size`: such a file
  // matches no stored checksum.
  bool (*checksum)(void* context, std::uint64_t record, const char16_t* name, std::size_t nameUnits, std::uint64_t size,
                   std::uint32_t* checksum);
  // Both null, or both set. Null: a table's files are checksummed one by
  // one through `checksum`, from the first entry up to the first that
  // differs, then from the last back to the last that differs, and the
  // files between are checksummed as their records are read. Set:
  // `checkTable` is the one call per table, which answers at least every
  // entry before the first and after the last differing one and says where
  // those are; it may go on checking the entries between after it returns
  // (in parallel, as the caller chooses), until its next call, and owns
  // `check.answers` until then. `awaitAnswer` makes sure entry `i`'s answer
  // is in, checking its file at once when nobody has begun to; the frame table
  // reads an answer only after it.
  void (*checkTable)(void* context, const TableCheck& check, TableVerdict* verdict) = nullptr;
  void (*awaitAnswer)(void* context, std::uint32_t i) = nullptr;
};

// What the last table that was not stepped over leaves for its frame's
// records: the answers of its check (see TableCheck), and
// where decoding may stop: once the frame's records up to the last that
// differs have been read, and each agreed with its entry, the rest of the
// frame holds only files already in place, and the reader goes on at the
// next frame. The storage is the frame table's own (taken on the first table,
// given back by releaseFrameTable); nothing of it is process-wide.
struct FrameTable {
  bool active = false;
  RecordTable table;
  std::uint64_t firstRecord = 0;          // the archive index of the table's first entry
  std::uint32_t next = 0;                 // the entry the next record should be
  std::uint64_t nextOffset = 0;           // its offset in the table's entries
  std::uint32_t lastDiffering = 0;        // the last entry whose file must be written
  std::uint64_t frameEnd = 0;             // the stream's input position after the table's data frame
  bool checked = false;                   // the table's check ran: its answers may be awaited
  std::uint64_t* known = nullptr;         // kMaxTableRecords answers (see TableCheck)
  std::uint32_t* entryOffsets = nullptr;  // kMaxTableRecords entry offsets, for the walk back
  char16_t entryName[kNameUnits];
  // The archive's first record's name (the program the launcher starts),
  // from its table entry or from the record itself, whichever came first.
  bool firstNameKnown = false;
  char16_t firstName[kNameUnits];
  std::size_t firstNameUnits = 0;
};

// Gives back the frame table's storage.
void releaseFrameTable(FrameTable& frameTable);

// What the steps passed over.
struct StepTotals {
  std::uint64_t frames;          // data frames stepped over
  std::uint64_t records;         // records they held
  std::uint64_t archiveBytes;    // their decoded bytes, end record included
  std::uint64_t spanBytes;       // tables and frames passed over
  bool endReached;               // the last one held the end record
  std::uint64_t framesCut = 0;   // frames whose decoding stopped after their last needed record
  std::uint64_t recordsCut = 0;  // records those frames held after it
};

// Called at every record boundary of `s`, a stream over the frames of
// attached data from just after its header (as the record cursor opens it),
// with `nextRecord` the archive index of the next record; does nothing
// unless that is also a frame boundary. There
// it steps over every frame in a row whose table and files all hold, adding
// to `totals`, and stops after the frame that holds the end record; it
// leaves `frameTable` for the first table it does not step over (or inactive).
// Reads nothing outside the stream's input.
void stepOverFrames(ArchiveStream& s, const ExistingFiles& files, std::uint64_t nextRecord, FrameTable& frameTable,
                    StepTotals& totals);

// For record `record` just read (name, size, stored checksum): when it is
// the frame table's next entry, by index, name and size, and the table's check has
// its answer (or `files` can await it), sets `*readable` and `*checksum`
// from it and returns true; a record that is not the entry the table
// promised ends the frame table. A record whose stored checksum is not its entry's
// ends the frame table too (its answer still serves: it is the checksum of the
// file of that name and size): a table that lies about one checksum may lie
// about the files after the stop, so its frame is decoded to its end and
// every later record's file checked by itself. Returns false when the
// caller must checksum the file itself.
bool frameTableChecksum(FrameTable& frameTable, const ExistingFiles& files, std::uint64_t record, const char16_t* name,
                        std::size_t nameUnits, std::uint64_t size, std::uint32_t storedChecksum, bool* readable,
                        std::uint32_t* checksum);

// Called at every record boundary: when the frame table's data frame has no record left
// whose file must be written (every record up to the last that differs was
// read and agreed with its entry), moves the input to the next frame
// without decoding the rest, adds to `totals`, ends the frame table and returns
// true; `*endsArchive` tells whether that frame held the end record, and
// `*skippedRecords` how many of its records were not read.
bool stopAfterLastNeeded(ArchiveStream& s, FrameTable& frameTable, StepTotals& totals, bool* endsArchive,
                         std::uint64_t* skippedRecords);

}  // namespace format
