// Extraction progress counters (see extraction_progress.h).
#include "base/extraction_progress.h"

namespace launcher {

void progressPlanned(ExtractionProgress* p, std::uint64_t bytes, std::uint64_t files) {
  atomicAdd(p->planned, progressWeight(bytes, files));
}

void progressWritten(ExtractionProgress* p, std::uint64_t bytes) {
  atomicAdd(p->done, bytes);
  if (atomicLoad(p->writeSeen) == 0 && atomicSwap<std::uint32_t>(p->writeSeen, 1) == 0 && p->firstWrite != nullptr) {
    p->firstWrite(p->firstWriteContext);
  }
}

void progressFileWritten(ExtractionProgress* p) { atomicAdd(p->done, kFileCostBytes); }

void progressPassed(ExtractionProgress* p, std::uint64_t bytes) { atomicAdd(p->done, progressWeight(bytes, 1)); }

ProgressFigures progressFigures(const ExtractionProgress* p) {
  return ProgressFigures{atomicLoad(p->planned), atomicLoad(p->done)};
}

void setFirstWriteHook(ExtractionProgress* p, void (*hook)(void* context), void* context) {
  p->firstWrite = hook;
  p->firstWriteContext = context;
}

}  // namespace launcher
