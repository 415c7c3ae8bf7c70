// The extraction loop (see extract.h).
#include "archive/extract.h"

#include "archive/reading/archive_reader.h"
#include "archive/writing/extraction_index.h"
#include "archive/writing/reuse_check.h"
#include "archive/writing/room_check.h"
#include "archive/writing/target_path.h"
#include "archive/writing/write_pipeline.h"
#include "base/bounded_text.h"
#include "base/extraction_progress.h"
#include "base/fatal.h"
#include "base/own_process.h"
#include "format/attached_format.h"

namespace launcher {

namespace {
// Main thread only, reused for every record.
wchar_t gTargetPath[kPathUnits];  // directory + "\" + name of the record being read
ReuseCheck gCheck;
Closers gClosers;
Writer gWriter;
}  // namespace

void extractArchive(const wchar_t* directory, std::size_t childPathUnits) {
  const bool threads = moreThanOneProcessor();
  gWriter.threads = threads;
  gWriter.closers = &gClosers;
  stepOverFramesInPlace(beginReuseCheck(&gCheck, directory, childPathUnits, threads));
  lendDecodedBytesTo(format::StreamLender{
      &gWriter, [](void* writer, std::uint64_t through) { pipelineAwaitRelease(static_cast<Writer*>(writer), through); }});
  bool roomChecked = false;  // before the first file written, once
  for (;;) {
    const format::RecordCursor* record = nextRecord();
    if (record == nullptr) break;
    // The first record of a frame that is decoded despite its table: the
    // table tells the frame's size, the progress window's whole.
    if (record->memo.active && record->memo.next == 1 && record->memo.firstRecord + 1 == record->records) {
      progressPlanned(record->memo.table.archiveBytes);
    }

    if (!tryBuildPath(gTargetPath, directory, record->name, record->nameUnits)) silentAbort();
    if (record->records == 1 && wideLength(gTargetPath) >= childPathUnits) silentAbort();

    indexNoteRecord(record->records - 1, record->name, record->nameUnits, record->size, record->storedChecksum);
    if (existingFileMatches()) {
      // Its contents are decoded (without a copy) by the next record's
      // read, unless the frame's last file to write came before it; the
      // writer goes on meanwhile with what it was handed.
      pipelineFlush(&gWriter);
      progressPassed(record->size);
      continue;
    }
    if (!roomChecked) {
      roomChecked = true;
      ensureRoomToWrite(directory, *record);
    }
    indexBeforeWrite();
    pipelineBeginFile(&gWriter, gTargetPath, record->size, record->storedChecksum);
    // The contents go to the writer where the decoder put them.
    for (std::uint64_t remaining = record->size; remaining != 0;) {
      const unsigned char* bytes = nullptr;
      std::uint64_t position = 0;
      const std::size_t piece = lendContents(remaining, &bytes, &position);
      pipelineContents(&gWriter, bytes, piece, position);
      remaining -= piece;
    }
  }
  endReuseCheck(&gCheck);
  pipelineFinish(&gWriter);
}

}  // namespace launcher
