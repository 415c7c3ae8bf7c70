// The extraction loop and its owner (see extract.h).
#include "archive/extract.h"

#include <windows.h>

#include "archive/writing/target_path.h"
#include "base/fatal.h"
#include "base/own_process.h"
#include "format/record_cursor.h"

namespace launcher {

namespace {
void awaitRelease(void* writer, std::uint64_t through) { pipelineAwaitRelease(static_cast<Writer*>(writer), through); }
bool released(void* writer, std::uint64_t through) { return pipelineReleased(static_cast<Writer*>(writer), through); }
bool verdict(void* checks, std::uint64_t tablePos, bool wait, format::TableVerdict* v) {
  return aheadVerdict(static_cast<ChecksAhead*>(checks), tablePos, wait, v);
}
}  // namespace

void beginExtraction(Extraction* x, const unsigned char* bytes, std::uint64_t size) {
  x->threads = moreThanOneProcessor();
  x->prefault.threads = x->threads;
  x->writer.threads = x->threads;
  x->writer.closers = &x->closers;
  x->writer.directories = &x->directories;
  x->writer.progress = &x->progress;
  x->writer.created = &x->created;
  x->directories.created = &x->created;
  x->index.created = &x->created;
  openArchive(&x->reader, &x->prefault, bytes, size);
}

void extractArchive(Extraction* x, const wchar_t* directory, std::size_t childPathUnits) {
  ArchiveReader* const reader = &x->reader;
  Writer* const writer = &x->writer;
  // A new or incomplete version folder first takes what a sibling version
  // holds unchanged, linked, and the extraction is then an update over it.
  // A first start (nothing there, nothing linked) decodes every frame: on
  // more than one processor, side by side. Otherwise frames are stepped
  // over or decoded only in part, as the reuse check finds the files: on
  // more than one processor the tables are checked ahead of the cursor and
  // the frames that hold files to write decoded side by side, each up to
  // its last file to write; on one, one after another.
  const bool existed = GetFileAttributesW(directory) != INVALID_FILE_ATTRIBUTES;
  const std::size_t linked =
      linkFromSiblings(&x->links, &x->index, &x->directories, directory, x->index.attached, x->index.attachedSize);
  const bool firstStart = !existed && linked == 0;
  format::ExistingFiles files = beginReuseCheck(&x->reuse, directory, childPathUnits, x->threads, &x->index);
  AheadVerdicts verdicts = {nullptr, nullptr};
  if (!firstStart && x->threads) {
    std::uint64_t spanBytes = 0;
    const unsigned char* span = archiveFrames(reader, &spanBytes);
    files = beginChecksAhead(&x->checks, &x->reuse, files, span, spanBytes, format::kHeaderBytes + spanBytes,
                             processorsAllowed());
    if (files.context == &x->checks) verdicts = AheadVerdicts{&x->checks, verdict};
  }
  setExistingFiles(reader, files);
  lendDecodedBytesTo(reader, format::StreamLender{writer, awaitRelease});
  if (x->threads && (firstStart || verdicts.verdict != nullptr)) {
    decodeFramesSideBySide(reader, &x->ahead, processorsAllowed(), AheadRelease{writer, released, awaitRelease},
                           verdicts);
  }
  bool roomChecked = false;  // before the first file written, once
  while (nextRecord(reader)) {
    const format::RecordCursor& record = currentRecord(reader);
    std::size_t nameUnits = 0;
    const char16_t* name = format::cursorName(record, &nameUnits);
    const std::uint64_t size = format::cursorSize(record);
    // The first record of a frame that is decoded despite its table: the
    // table tells the frame's size and files, the progress window's whole.
    std::uint64_t frameBytes = 0;
    std::uint32_t frameFiles = 0;
    if (format::cursorBeganTabledFrame(record, &frameBytes, &frameFiles)) {
      progressPlanned(&x->progress, frameBytes, frameFiles);
    }

    if (!tryBuildPath(x->targetPath, directory, name, nameUnits)) silentAbort();
    if (format::cursorIndex(record) == 0 && wideLength(x->targetPath) >= childPathUnits) silentAbort();

    indexNoteRecord(&x->index, format::cursorIndex(record), name, nameUnits, size,
                    format::cursorStoredChecksum(record));
    if (existingFileMatches(reader)) {
      // Its contents are decoded (without a copy) by the next record's
      // read, unless the frame's last file to write came before it; the
      // writer goes on meanwhile with what it was handed.
      pipelineFlush(writer);
      progressPassed(&x->progress, size);
      continue;
    }
    if (!roomChecked) {
      roomChecked = true;
      ensureRoomToWrite(&x->room, directory, record);
    }
    indexBeforeWrite(&x->index);
    pipelineBeginFile(writer, x->targetPath, size, format::cursorStoredChecksum(record));
    // The contents go to the writer where the decoder put them.
    for (std::uint64_t remaining = size; remaining != 0;) {
      const unsigned char* bytes = nullptr;
      std::uint64_t position = 0;
      const std::size_t piece = lendContents(reader, remaining, &bytes, &position);
      pipelineContents(writer, bytes, piece, position);
      remaining -= piece;
    }
  }
  endChecksAhead(&x->checks);
  endReuseCheck(&x->reuse);
  pipelineFinish(writer);
}

const char16_t* extractionFirstRecord(const Extraction* x, std::size_t* units) {
  return firstRecordName(&x->reader, units);
}

bool extractionReadEveryRecord(const Extraction* x) { return everyRecordRead(&x->reader); }

void endExtraction(Extraction* x) { closeArchive(&x->reader); }

}  // namespace launcher
