// One round of a stress test: an archive extracted by the launcher's own
// protocols (the writer's ring, the window's lending, the prefault's and the
// reuse check's claims, the closers' queue, the fatal prelude) into files in
// memory, in a process of its own (the protocols' threads run until their
// process ends, as in the launcher), then judged: every file holds its
// record's bytes, or, when the round made a failure, the first failure in
// the archive's order is the one reported and nothing after it was begun.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "format/record_writer.h"
#include "tests/host/stress/stress_files.h"

namespace stress {

// How a round's child process ends.
constexpr int kRoundWhole = 0;        // every file as its record says
constexpr int kRoundFailedRight = 3;  // the failure the round made, reported as it must be
constexpr int kRoundWrong = 1;        // anything else (said on standard error)

struct Round {
  std::vector<format::Record> records;
  std::string attached;          // the records as a launcher carries them
  Files files;                   // the round's file calls
  Delays mainDelays;             // the decoder's thread, between its steps
  Delays hookDelays;             // the window's hooks (the prefault's claims)
  std::uint64_t mostLend = 0;    // the largest piece lent at once (0: a file's whole rest)
  bool prefault = false;         // a thread faults the window in
  bool reuse = false;            // the reuse check (with its second thread) reads the files already there
  unsigned aheadProcessors = 0;  // frames decoded side by side on this many processors (0: none)
  bool checksAhead = false;      // with `reuse`: the tables checked ahead, their verdicts choosing the frames
  // The decoder's own failure: while reading record `mainFailAt` (-1:
  // none), after handing `mainFailPiece` pieces of it.
  int mainFailAt = -1;
  int mainFailPiece = 0;
  std::uint64_t seed = 0;
};

// Runs the round in this process and ends it with one of the statuses above.
[[noreturn]] void runRound(Round* round);

// The fatal reporters' end (stress_doubles.cpp): judges the failure reported
// and ends the round's process.
[[noreturn]] void failureReported(const char* message);

}  // namespace stress
