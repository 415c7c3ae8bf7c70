// The extraction of one start and its one owner: every record of the
// archive to a file under the extraction directory, leaving alone a file
// whose CRC-32 matches, and stepping over whole frames whose files all
// match.
//
// The driver makes one Extraction for the start (in static storage, all
// zero) and passes it down; it holds the state of every part the
// extraction runs, one struct a part, each handed to its part by pointer:
// the reading of the payload (the record cursor, the pages released behind
// it), the decoder's window faulted in ahead of it, the reuse check (its
// record tables checked ahead of the cursor on an update), the
// free-space check, the writer with its ring and the window's lending, the
// directory cache, the closing threads, the extraction directory's index,
// the files linked from a sibling version's folder,
// what its folders and files are created with, and the progress counters. A
// record's bytes go from the attached data through `reader` (decoded into
// the stream's window, lent where they lie) to `writer` (a piece message in
// its ring) to the writer's one write call, and back to the decoder once
// written; nothing of them is kept anywhere else. The big buffers (the
// ring, the check's pieces, the path buffers) are in the object, so only
// the pages a start uses count towards its working set.
#pragma once

#include <cstddef>
#include <cstdint>

#include "archive/reading/archive_reader.h"
#include "archive/reading/window_prefault.h"
#include "archive/versions/version_links.h"
#include "archive/writing/checks_ahead.h"
#include "archive/writing/closing_threads.h"
#include "archive/writing/directories.h"
#include "archive/writing/extraction_index.h"
#include "archive/writing/protected_descriptor.h"
#include "archive/writing/reuse_check.h"
#include "archive/writing/room_check.h"
#include "archive/writing/write_pipeline.h"
#include "base/bounded_text.h"
#include "base/extraction_progress.h"

namespace launcher {

// Child executable path, NUL included: the first record's target path must
// fit here, which also bounds the extraction directory a launcher can use.
constexpr std::size_t kChildPathUnits = 1024;

struct Extraction {
  bool threads;  // helper threads may run (more than one processor); set by beginExtraction
  ArchiveReader reader;
  Prefault prefault;
  ReuseCheck reuse;
  RoomCount room;
  Writer writer;
  DirectoryCache directories;
  Closers closers;
  ExtractionIndex index;
  CreatedObjects created;
  FramesAhead ahead;
  VersionLinks links;
  ChecksAhead checks;
  ExtractionProgress progress;
  wchar_t targetPath[kPathUnits];  // directory + "\" + name of the record being read
};

// Opens the archive in the attached data (`bytes` may be null for none; see
// openArchive for its failures) and ties the extraction's parts to each
// other. Main thread, after the console handler is registered.
void beginExtraction(Extraction* x, const unsigned char* bytes, std::uint64_t size);

// Reads the open archive up to the end record into `directory`; every
// failure ends the launcher. Returns once every file is written and
// closed. The child is the archive's first record (extractionFirstRecord),
// whether its frame was read or stepped over: a first record whose target
// path, NUL included, would not fit `childPathUnits` (the room the caller
// has for the child's path, kChildPathUnits for the launcher) ends the
// launcher before anything is written.
void extractArchive(Extraction* x, const wchar_t* directory, std::size_t childPathUnits);

// The archive's first record's name and its length, or null when no
// record was met.
const char16_t* extractionFirstRecord(const Extraction* x, std::size_t* units);

// Whether the extraction read every record of the archive: it stepped over
// no frame and stopped decoding none before its end.
bool extractionReadEveryRecord(const Extraction* x);

// Closes the archive: its decoding window is given back.
void endExtraction(Extraction* x);

}  // namespace launcher
