// What this start's extraction has to write and has done so far, as
// counters any thread may add to and the progress window's thread reads
// (lock-free). The extraction reports; it knows nothing of a window.
//
// The measure is the bytes of the frames this start decodes: a frame that
// is decoded is planned whole when its record table tells its size (its
// records' names and fields count too, a few bytes a file)
// (which of its files are already in place shows only as they are read, and
// reading one costs its decoding as writing one does); its contents then
// count as written or passed over in place. A frame without a table plans
// nothing, so a start without tables has no total (the window shows a
// moving bar without a fraction).
#pragma once

#include <cstdint>

#include "base/threads.h"

namespace launcher {

// One start's counters, all zero at first (the extraction's, in static
// storage). Its fields are extraction_progress.cpp's.
struct ExtractionProgress {
  Atomic<std::uint64_t> planned;
  Atomic<std::uint64_t> done;
  Atomic<std::uint32_t> writeSeen;
  // Set on the main thread before the extraction.
  void (*firstWrite)(void* context);
  void* firstWriteContext;
};

// Bytes this start will decode, added as they become known.
void progressPlanned(ExtractionProgress* p, std::uint64_t bytes);
// Contents bytes written to a file, after each write. The first call is
// the start's first written byte: it calls the hook set below, once.
void progressWritten(ExtractionProgress* p, std::uint64_t bytes);
// Contents bytes of a decoded frame whose file is already in place.
void progressPassed(ExtractionProgress* p, std::uint64_t bytes);

struct ProgressFigures {
  std::uint64_t planned;
  std::uint64_t done;  // written and passed
};
ProgressFigures progressFigures(const ExtractionProgress* p);

// `hook(context)` is called on the thread of the first progressWritten,
// once per start: a start that writes nothing (a warm start) never calls
// it. Set before the extraction begins; null: nothing is called.
void setFirstWriteHook(ExtractionProgress* p, void (*hook)(void* context), void* context);

}  // namespace launcher
