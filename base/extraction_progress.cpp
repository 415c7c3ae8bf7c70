// Extraction progress counters (see extraction_progress.h).
#include "base/extraction_progress.h"

#include "base/threads.h"

namespace launcher {

namespace {
// Written by the extraction's threads, read by the window's.
Atomic<std::uint64_t> gPlanned;
Atomic<std::uint64_t> gDone;
Atomic<std::uint32_t> gWriteSeen;
void (*gFirstWriteHook)();  // set on the main thread before the extraction
}  // namespace

void progressPlanned(std::uint64_t bytes) { atomicAdd(gPlanned, bytes); }

void progressWritten(std::uint64_t bytes) {
  atomicAdd(gDone, bytes);
  if (atomicLoad(gWriteSeen) == 0 && atomicSwap<std::uint32_t>(gWriteSeen, 1) == 0 && gFirstWriteHook != nullptr) {
    gFirstWriteHook();
  }
}

void progressPassed(std::uint64_t bytes) { atomicAdd(gDone, bytes); }

ProgressFigures progressFigures() { return ProgressFigures{atomicLoad(gPlanned), atomicLoad(gDone)}; }

void setFirstWriteHook(void (*hook)()) { gFirstWriteHook = hook; }

}  // namespace launcher
