// Extraction progress counters (see extraction_progress.h).
#include "base/extraction_progress.h"

#include <windows.h>

namespace launcher {

namespace {
// Written by the extraction's threads, read by the window's.
volatile LONG64 gPlanned;
volatile LONG64 gDone;
volatile LONG gWriteSeen;
void (*gFirstWriteHook)();  // set on the main thread before the extraction
}  // namespace

void progressPlanned(std::uint64_t bytes) { InterlockedExchangeAdd64(&gPlanned, static_cast<LONG64>(bytes)); }

void progressWritten(std::uint64_t bytes) {
  InterlockedExchangeAdd64(&gDone, static_cast<LONG64>(bytes));
  if (gWriteSeen == 0 && InterlockedExchange(&gWriteSeen, 1) == 0 && gFirstWriteHook != nullptr) {
    gFirstWriteHook();
  }
}

void progressPassed(std::uint64_t bytes) { InterlockedExchangeAdd64(&gDone, static_cast<LONG64>(bytes)); }

ProgressFigures progressFigures() {
  return ProgressFigures{static_cast<std::uint64_t>(InterlockedCompareExchange64(&gPlanned, 0, 0)),
                         static_cast<std::uint64_t>(InterlockedCompareExchange64(&gDone, 0, 0))};
}

void setFirstWriteHook(void (*hook)()) { gFirstWriteHook = hook; }

}  // namespace launcher
