// The stress rounds' files: the file calls' link-time seam
// (archive/writing/file_calls.h) over files in memory, planned by the round
// before any thread starts, with random delays and the failures the round
// asks for. The seam takes no lock of its own, so that it orders nothing
// between the threads that call it: whatever the protocols under test leave
// unordered, the race detector sees.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace stress {

// One path under the extraction directory: a file there before the round
// (`existed`, its bytes in `bytes`), and what the round made of it.
struct MemoryFile {
  std::wstring path;
  int record = -1;       // the archive's record for this path, or -1
  std::string bytes;     // what the file holds
  bool existed = false;  // there before the round
  bool opened = false;   // opened for writing in the round (and emptied)
  bool closed = false;   // closed after that opening
};

// Random stalls: each call of a seam or a hook waits, with this chance in
// 1/1000, up to this many microseconds.
struct Delays {
  int chance = 0;
  int mostMicros = 0;
};

struct Files {
  std::vector<MemoryFile> files;
  std::map<std::wstring, std::size_t> byPath;  // read only once the round runs
  Delays writeDelays;                          // writing and opening for writing (the writer)
  Delays closeDelays;                          // closing a written file (the closers)
  Delays readDelays;                           // the reuse check's opens and reads
  // A failure to make: opening record `failOpen` for writing, or its
  // `failWriteCall`-th write (from 1) of record `failWrite`; -1: none.
  int failOpen = -1;
  int failWrite = -1;
  int failWriteCall = 0;
  // The record whose file call failed, once one did.
  std::atomic<int> failed{-1};
};

// The round's files; set before the round's threads start.
extern Files* gFiles;

// Waits as `delays` say, drawing from the calling thread's own generator.
void stall(const Delays& delays);
// Seeds the calling thread's generator (each thread's is seeded from the
// round's seed and the order in which threads first stall otherwise).
void seedThisThread(std::uint64_t seed);

}  // namespace stress
