// What this start's extraction has to write and has done so far, as
// counters any thread may add to and the progress window's thread reads
// (lock-free). The extraction reports; it knows nothing of a window.
//
// The measure is what the frames this start decodes cost, in bytes: each
// file's contents plus kFileCostBytes for the file itself, so that the bar
// moves as evenly over thousands of small files, where a start spends its
// time making, opening and closing files, as over a few large ones, where
// it spends it on their bytes. A frame that is decoded is planned whole
// when its record table tells its size and its number of files (its
// records' names and fields count too, a few bytes a file) (which of its
// files are already in place shows only as they are read, and checking one
// costs about what writing one does); its files then count as written or
// passed over in place. A frame without a table plans nothing, so a start
// without tables has no total (the window shows a moving bar without a
// fraction).
#pragma once

#include <cstdint>

#include "base/threads.h"

namespace launcher {

// What a file costs a start beyond its bytes, in bytes a start writes in
// the same time: making it, opening it, closing it, and for a file in place
// checking it. The benchmark measured a file's cost beside a byte's on its
// tree of 695 large files and its tree of 20,000 small ones under Wine
// (docs/performance.md): a small file costs what 200 KiB of contents do. The bar stays within a few percent of even for
// machines where the ratio is half or twice this.
constexpr std::uint64_t kFileCostBytes = 200 << 10;

// The measure of `files` files holding `bytes` bytes in all.
constexpr std::uint64_t progressWeight(std::uint64_t bytes, std::uint64_t files) {
  return bytes + files * kFileCostBytes;
}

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

// Bytes and files this start will decode, added as they become known.
void progressPlanned(ExtractionProgress* p, std::uint64_t bytes, std::uint64_t files);
// Contents bytes written to a file, after each write. The first call is
// the start's first written byte: it calls the hook set below, once.
void progressWritten(ExtractionProgress* p, std::uint64_t bytes);
// A file written whole (its own cost, after its bytes).
void progressFileWritten(ExtractionProgress* p);
// A file of a decoded frame that is already in place, with its contents.
void progressPassed(ExtractionProgress* p, std::uint64_t bytes);

struct ProgressFigures {
  std::uint64_t planned;  // by progressWeight
  std::uint64_t done;     // written and passed, by progressWeight
};
ProgressFigures progressFigures(const ExtractionProgress* p);

// `hook(context)` is called on the thread of the first progressWritten,
// once per start: a start that writes nothing (a warm start) never calls
// it. Set before the extraction begins; null: nothing is called.
void setFirstWriteHook(ExtractionProgress* p, void (*hook)(void* context), void* context);

}  // namespace launcher
