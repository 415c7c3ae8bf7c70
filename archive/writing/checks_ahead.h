// Record tables checked ahead of the cursor: on an update or a repair with
// more than one processor, the reuse check of the next tables runs on
// threads of its own before the cursor reaches them, several tables at
// once, so that each table's verdict (the first and the last file that
// differs) is known before its frame is, and the frames that hold files to
// write can be decoded side by side, each only up to its last file to write
// (frames_ahead.h asks for the verdicts). Holds the answers of up to
// kTablesHeld tables at once; the cursor's frame table reads them as it reads
// the table's records, through the same calls as the reuse check's own
// (format::ExistingFiles), so that frame_step decides as it always has.
//
// The work, in order of need: the verdicts of the first tables held, then,
// table after table, the files between the first and the last that differ
// (their answers decide whether each is written), then the verdicts of the
// later tables. A thread takes one table's verdict, or one file, at a time;
// the cursor's thread takes any it reaches first itself, and waits only for
// one a checker is reading.
//
// How it is driven: the main thread (the cursor's) calls beginChecksAhead
// after beginReuseCheck, then the cursor's calls, aheadVerdict for the
// frames decoded side by side, and endChecksAhead before endReuseCheck. A
// table is given back once the cursor reaches a later one: its files still
// being read stop within one piece, and its place takes the next table.
#pragma once

#include <cstddef>
#include <cstdint>

#include "archive/writing/reuse_check.h"
#include "base/threads.h"
#include "format/frame_step.h"

namespace launcher {

// Tables whose checks are held at once: more than the frames decoded at
// once (frames_ahead.h), so that a frame's verdict is in before a thread is
// free for it.
constexpr unsigned kTablesHeld = 12;
// Threads that check files ahead of the cursor: at most one a processor,
// and at most this many (reading and checksumming existing files; beyond
// four, under Wine, the file system's lock is what they wait for).
constexpr unsigned kMostCheckers = 4;
// Verdicts taken first, before any table's files between: the frames that
// can be decoded at once on a machine of four processors.
constexpr unsigned kVerdictsFirst = 4;

struct HeldTable {
  // Set by the main thread under the owner's lock when the table is taken
  // in, unchanged until it is given back.
  format::RecordTable table;
  std::uint64_t tablePos;    // where the table lies in the span
  format::TableCheck check;  // over the arrays below
  std::uint32_t entryOffsets[format::kMaxTableRecords];
  // An entry's answer is written before its state says so.
  std::uint64_t answers[format::kMaxTableRecords];
  Atomic<std::uint32_t> state[format::kMaxTableRecords];  // open, claimed, answered
  Atomic<std::uint32_t> abandon;                          // given back: reads of its files stop
  // Under the owner's lock.
  bool held;
  bool verdictTaken;
  bool verdictKnown;
  format::TableVerdict verdict;
  std::uint32_t scan;  // the first entry between the differing ones not yet looked at
  unsigned busy;       // threads at work on it
};

struct ChecksAhead;

// One checking thread and its buffers: the first borrows the reuse check's
// second thread's (which does not run beside these), so that a warm start
// touches one piece of memory fewer.
struct AheadChecker {
  ChecksAhead* owner;
  ReuseChecker* buffers;
  ReuseChecker own;
  Thread thread;
};

// All zero until beginChecksAhead; in static storage (the extraction's):
// only the entries a start's tables reach count towards its working set.
struct ChecksAhead {
  bool begun;  // beginChecksAhead was called: it serves one extraction
  ReuseCheck* reuse;
  Lock lock;
  Condition work;      // a table taken in, a verdict known, or the end
  Condition answered;  // an answer, a verdict, or a table left by its threads (when `waiting`)
  bool waiting;        // the main thread waits on `answered`
  bool over;
  unsigned running;               // checkers not yet done with the extraction directory
  HeldTable tables[kTablesHeld];  // a ring, oldest at `head`
  AheadChecker checkers[kMostCheckers];
  unsigned checkerCount;
  // Main thread only.
  const unsigned char* span;
  std::uint64_t spanBytes;
  std::uint64_t attachedBytes;
  std::uint64_t walkAt;      // where the next table is looked for
  std::uint64_t walkRecord;  // the archive index of its first record
  bool walkOver;
  unsigned head;
  unsigned heldCount;
  HeldTable* current;                // the table the cursor reads (null: answered whole)
  std::uint64_t* frameTableAnswers;  // the cursor's frame table's answers for it
};

// The cursor's calls over tables checked ahead, for the frames of `span`
// (`spanBytes`; `attachedBytes` the attached data's size, as the record
// table's frame check takes it), on `processors` processors, with `reuse`
// begun (its directory, index and buffers serve). `fallback` (the reuse
// check's own calls) comes back when no thread can be had.
format::ExistingFiles beginChecksAhead(ChecksAhead* ahead, ReuseCheck* reuse, const format::ExistingFiles& fallback,
                                       const unsigned char* span, std::uint64_t spanBytes, std::uint64_t attachedBytes,
                                       unsigned processors);

// The verdict of the table at span position `tablePos`: true, with it in
// `*verdict`, once known. With `wait`, a held table's verdict is waited for
// (or worked out here when nobody has begun it). False for a table not held.
bool aheadVerdict(ChecksAhead* ahead, std::uint64_t tablePos, bool wait, format::TableVerdict* verdict);

// Stops the checking threads (each within one piece of its file): nothing
// reads the extraction directory for them afterwards. They wait, idle,
// until the process ends, as the frames' decoding threads do.
void endChecksAhead(ChecksAhead* ahead);

}  // namespace launcher
