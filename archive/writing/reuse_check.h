// The reuse check: whether a record's file is already in place under the
// extraction directory, by its CRC-32. It owns all of the check's state for
// an extraction (the directory, each thread's buffers, the record table
// being checked and who has which of its entries); the answers themselves
// live in the record cursor's frame table, once.
//
// A record table is checked by one call. On one processor the main thread
// checks from the first file up to the first that differs, then from the
// last back to the last that differs. On more, a second thread starts at
// the last file and walks back while the main thread walks forward, each
// file taken by whichever thread claims it first: a warm start spends most
// of its time reading and checksumming files (docs/performance.md), and an
// update whose
// first file changed (the main program) needs every other file of the
// table checked before its frame can be left. Once both walks have stopped
// the frame's decoding begins, and the second thread goes on with the
// files between, from the front, ahead of the decoder: an update's checks
// of the files that stayed run beside the decoding instead of between its
// pieces. The decoder takes a file that nobody has begun itself, and waits
// for one the second thread is reading.
//
// How it is driven: beginReuseCheck gives the record cursor its calls
// (format::ExistingFiles, with the check as their context); the cursor's
// thread calls checkTable once a record table and awaitAnswer for an entry
// before it reads that entry's answer; endReuseCheck ends the second thread.
// Every file read goes through the file calls (file_calls.h). All on one
// thread but for the second thread, which only the check itself starts.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/bounded_text.h"
#include "base/threads.h"
#include "format/frame_step.h"

namespace launcher {

struct ExtractionIndex;

// Existing files are read for their checksum in pieces of this size: large
// enough that a file costs few system calls, and one buffer of it per
// thread is all the memory a check takes.
constexpr std::size_t kExistingPieceBytes = 1 << 20;

// One thread's buffers for checking a file, and the last folder it found
// missing (without its final backslash; empty for none). Every file below
// a missing folder is missing too: on a first start each file's check would
// otherwise be an open that fails, a call into the system (under Wine a
// round trip to its server) for every file of the application. The writer
// creating that folder meanwhile changes nothing for the files still to be
// checked: none is written before its check.
struct ReuseChecker {
  wchar_t path[kPathUnits];
  char16_t name[format::kNameUnits];
  unsigned char piece[kExistingPieceBytes];
  wchar_t missing[kPathUnits];
  std::size_t missingUnits;
};

// The check's whole state, for one extraction. The pieces are static like
// the launcher's other buffers (the check lies in static storage); only the
// pages a check reads into count towards the working set. Its fields are
// reuse_check.cpp's.
struct ReuseCheck {
  const wchar_t* directory;
  std::size_t childPathUnits;    // the room for the first record's target path
  bool threads;                  // a second thread may be started (more than one processor)
  const ExtractionIndex* index;  // vouches for files by their stamps (extraction_index.h)
  ReuseChecker main;             // the main thread's
  ReuseChecker second;           // the second thread's
  // The table being checked, from checkTable until the next table or the
  // end: the caller's may be gone once checkTable returns.
  format::RecordTable record;
  format::TableCheck table;
  Thread thread;
  Event answered;  // set after each answer of the second thread and when its walk back ends
  Atomic<std::uint32_t> stop;
  Atomic<std::uint32_t> walkedBack;  // the second thread's walk from the last file has stopped
  std::uint32_t secondDiffering;     // where it stopped at a file that differs, or none
  // Who has each entry: nobody yet, the main thread, the second thread
  // while it reads the file, or its answer is in.
  Atomic<std::uint32_t> state[format::kMaxTableRecords];
};

// The check's calls for the record cursor, its files under `directory`
// (which must stay as it is until endReuseCheck). A first record whose
// target path would not fit `childPathUnits` counts as having no file, so
// that its frame is decoded and the extraction loop meets that record.
// `threads`: whether a second thread may check beside the main one; a file
// `index` vouches for is taken as in place without being read.
format::ExistingFiles beginReuseCheck(ReuseCheck* check, const wchar_t* directory, std::size_t childPathUnits,
                                      bool threads, const ExtractionIndex* index);

// Ends the second thread, if one runs (it stops within one piece of its
// file). Nothing reads the extraction directory for the check afterwards.
void endReuseCheck(ReuseCheck* check);

// Entry `i` of `table`, checked with `c`'s buffers (the check's directory,
// index and first-record rule as for any table): its answer goes to
// `table.answers[i]`. True when its file differs from the entry. `stop`
// (when given) ends a read within one piece. For the tables checked ahead
// (checks_ahead.h), each on a thread of its own.
bool checkTableEntry(ReuseCheck* check, ReuseChecker& c, const format::TableCheck& table, std::uint32_t i,
                     const Atomic<std::uint32_t>* stop);

// The checksum of record `record`'s file outside every table's check, with
// the main thread's buffers (as format::ExistingFiles::checksum).
bool checksumRecordFile(ReuseCheck* check, std::uint64_t record, const char16_t* name, std::size_t nameUnits,
                        std::uint64_t size, std::uint32_t* checksum);

// The CRC-32 of the file at `path` (0 folded to 1), read through `piece`
// (kExistingPieceBytes bytes) with read, write and delete sharing. False
// when it is missing, can't be opened, is not `expectedSize` bytes long, a
// read fails or comes back short, or `*stop` (when given) is no longer 0:
// such a file matches no record. `*folderMissing` (when given) tells
// whether the open failed because a folder on the path is missing.
bool checksumExistingFileWith(const wchar_t* path, std::uint64_t expectedSize, unsigned char* piece,
                              const Atomic<std::uint32_t>* stop, std::uint32_t* checksum, bool* folderMissing);

}  // namespace launcher
