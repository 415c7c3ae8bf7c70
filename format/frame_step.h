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

#include "format/record_table.h"
#include "format/stream_reader.h"

namespace format {

struct ExistingFiles {
  void* context;
  // The checksum of the existing file for record `record` (its index in the
  // archive, from 0) named `name` (`nameUnits` units, NUL-terminated), by the
  // stored-checksum rule. False when there is no such file or it can't be
  // read: such a file matches no stored checksum.
  bool (*checksum)(void* context, std::uint64_t record, const char16_t* name, std::size_t nameUnits,
                   std::uint32_t* checksum);
  // Either may be null. `beginTable` comes before the checksums of a
  // table's files are asked for, one by one in entry order from
  // `firstRecord` on, and `endTable` once no more will be (all were asked,
  // or one did not match): between them the caller may checksum files of
  // the table ahead, in parallel, as long as `checksum` answers the same.
  void (*beginTable)(void* context, const RecordTable& table, std::uint64_t firstRecord) = nullptr;
  void (*endTable)(void* context) = nullptr;
};

// What the last table that was not stepped over leaves for its frame's
// records: the checksums computed for its first `known` entries. One at a
// time in a process (the checksums themselves are process-wide).
struct StepMemo {
  bool active = false;
  RecordTable table;
  std::uint64_t firstRecord = 0;  // the archive index of the table's first entry
  std::uint32_t known = 0;        // entries checksummed, from the first
  std::uint32_t next = 0;         // the entry the next record should be
  std::uint64_t nextOffset = 0;   // its offset in the table's entries
};

// What the steps passed over.
struct StepTotals {
  std::uint64_t frames;        // data frames stepped over
  std::uint64_t records;       // records they held
  std::uint64_t archiveBytes;  // their decoded bytes, end record included
  std::uint64_t spanBytes;     // tables and frames passed over
  bool endReached;             // the last one held the end record
};

// No decoded byte is pending and the decoder stands between frames (or has
// not begun).
bool atFrameBoundary(const ArchiveStream& s);

// Called at every record boundary of `s`, a stream over the frames of
// attached data from just after its header (as the record cursor opens it),
// with `nextRecord` the archive index of the next record; does nothing
// unless that is also a frame boundary. There
// it steps over every frame in a row whose table and files all hold, adding
// to `totals`, and stops after the frame that holds the end record; it
// leaves `memo` for the first table it does not step over (or inactive).
// Reads nothing outside the stream's input.
void stepOverFrames(ArchiveStream& s, const ExistingFiles& files, std::uint64_t nextRecord, StepMemo& memo,
                    StepTotals& totals);

// For record `record` just read (name, size): when it is the memo's next
// entry, by index, name and size, sets `*readable` and `*checksum` from what
// the table's check computed and returns true; a record that is not the
// entry the table promised ends the memo. Returns false when the caller must
// checksum the file itself.
bool memoChecksum(StepMemo& memo, std::uint64_t record, const char16_t* name, std::size_t nameUnits,
                  std::uint64_t size, bool* readable, std::uint32_t* checksum);

}  // namespace format
