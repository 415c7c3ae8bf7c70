// The step over data frames whose files are in place (see frame_step.h).
#include "format/frame_step.h"

#include <zstd.h>

#include <cstdlib>

#include "format/attached_format.h"

namespace format {

namespace {
bool takeStorage(FrameTable& frameTable) {
  if (frameTable.known == nullptr)
    frameTable.known = static_cast<std::uint64_t*>(std::malloc(kMaxTableRecords * sizeof(std::uint64_t)));
  if (frameTable.entryOffsets == nullptr) {
    frameTable.entryOffsets = static_cast<std::uint32_t*>(std::malloc(kMaxTableRecords * sizeof(std::uint32_t)));
  }
  return frameTable.known != nullptr && frameTable.entryOffsets != nullptr;
}

// Checksums entry `i`'s file through `files.checksum` and keeps the answer.
// True when it matches.
bool checkEntry(const TableCheck& check, const ExistingFiles& files, std::uint32_t i, char16_t* name) {
  TableEntry entry;
  if (!readCheckEntry(check, i, name, &entry)) {
    check.answers[i] = kNoFile;
    return false;
  }
  std::uint32_t checksum = 0;
  const bool readable =
      files.checksum(files.context, check.firstRecord + i, name, entry.nameUnits, entry.size, &checksum);
  check.answers[i] = readable ? checksum : kNoFile;
  return readable && checksum == entry.storedChecksum;
}

// The check without a caller's own: one file after another, from the first
// up to the first that differs; then, when one did, from the last back to
// the last that differs (which ends the decoding the frame needs).
TableVerdict checkInOrder(const TableCheck& check, const ExistingFiles& files, char16_t* name) {
  const std::uint32_t count = check.table->count;
  TableVerdict verdict = {0, count};
  while (verdict.firstDiffering < count && checkEntry(check, files, verdict.firstDiffering, name)) {
    ++verdict.firstDiffering;
  }
  if (verdict.firstDiffering == count) return verdict;
  verdict.lastDiffering = verdict.firstDiffering;
  for (std::uint32_t i = count - 1; i > verdict.firstDiffering; --i) {
    if (!checkEntry(check, files, i, name)) {
      verdict.lastDiffering = i;
      break;
    }
  }
  return verdict;
}

// Sets out the table's entries for its check and checks them. True when
// every file matches; otherwise the frame table holds what the frame's decoding
// needs.
bool checkTable(FrameTable& frameTable, const RecordTable& table, const ExistingFiles& files,
                std::uint64_t firstRecord) {
  frameTable.lastDiffering = table.count;  // no stop until the check below says where
  frameTable.checked = false;
  std::uint64_t offset = 0;
  for (std::uint32_t i = 0; i < table.count; ++i) {
    frameTable.entryOffsets[i] = static_cast<std::uint32_t>(offset);  // entries lie in a resource below 4 GiB
    TableEntry entry;
    if (!readTableEntry(table, &offset, frameTable.entryName, &entry)) return false;
    if (firstRecord == 0 && i == 0 && !frameTable.firstNameKnown) {
      for (std::size_t u = 0; u <= entry.nameUnits; ++u) frameTable.firstName[u] = frameTable.entryName[u];
      frameTable.firstNameUnits = entry.nameUnits;
      frameTable.firstNameKnown = true;
    }
  }
  const TableCheck check = {&table, firstRecord, frameTable.entryOffsets, frameTable.known};
  TableVerdict verdict;
  if (files.checkTable != nullptr) {
    files.checkTable(files.context, check, &verdict);
  } else {
    for (std::uint32_t i = 0; i < table.count; ++i) frameTable.known[i] = kUnchecked;
    verdict = checkInOrder(check, files, frameTable.entryName);
  }
  frameTable.checked = true;
  if (verdict.firstDiffering >= table.count) return true;
  frameTable.lastDiffering = verdict.lastDiffering;
  return false;
}
}  // namespace

bool readCheckEntry(const TableCheck& check, std::uint32_t i, char16_t* name, TableEntry* entry) {
  std::uint64_t offset = check.entryOffsets[i];
  return readTableEntry(*check.table, &offset, name, entry);
}

void releaseFrameTable(FrameTable& frameTable) {
  std::free(frameTable.known);
  std::free(frameTable.entryOffsets);
  frameTable.known = nullptr;
  frameTable.entryOffsets = nullptr;
  frameTable.active = false;
}

void stepOverFrames(ArchiveStream& s, const ExistingFiles& files, std::uint64_t nextRecord, FrameTable& frameTable,
                    StepTotals& totals) {
  if (!streamAtFrameBoundary(s)) return;  // inside a frame: the frame table still serves its records
  frameTable.active = false;
  do {
    const unsigned char* at = static_cast<const unsigned char*>(s.in.src) + s.in.pos;
    const std::uint64_t available = s.in.size - s.in.pos;
    RecordTable table;
    if (readRecordTable(at, available, &table) != kOk) return;
    // The frame's blocks are never touched: reading each block header would
    // bring most of its pages into memory.
    const std::uint64_t attachedBytes = kHeaderBytes + s.in.size;
    if (checkTableFrameQuickly(table, at + table.frameBytes, available - table.frameBytes, attachedBytes) != kOk) {
      return;
    }
    // A record in pieces is one file: its frames are stepped over together
    // or decoded one after another as one stream. A later piece where a
    // record begins is decoded, and found out there.
    PieceChain chain = {1, table.frameBytes + table.dataFrameBytes, table.archiveBytes, table.endsArchive};
    if (table.piece && (table.pieceOffset != 0 || walkPieceChain(at, available, attachedBytes, table, &chain) != kOk)) {
      return;
    }
    if (!takeStorage(frameTable)) return;  // no memory for the answers: the frame is decoded
    if (!checkTable(frameTable, table, files, nextRecord)) {
      frameTable.active = true;
      frameTable.table = table;
      frameTable.firstRecord = nextRecord;
      frameTable.next = 0;
      frameTable.nextOffset = 0;
      frameTable.frameEnd = s.in.pos + table.frameBytes + table.dataFrameBytes;
      return;
    }
    // checkTableFrameQuickly found every table and frame within the input.
    const std::uint64_t passed = chain.spanBytes;
    streamRestartAt(s, s.in.pos + passed);
    nextRecord += table.count;
    totals.frames += chain.frames;
    totals.records += table.count;
    totals.archiveBytes += chain.archiveBytes;
    totals.spanBytes += passed;
    if (chain.endsArchive) {
      totals.endReached = true;
      return;
    }
  } while (streamAtFrameBoundary(s));
}

bool frameTableChecksum(FrameTable& frameTable, const ExistingFiles& files, std::uint64_t record, const char16_t* name,
                        std::size_t nameUnits, std::uint64_t size, std::uint32_t storedChecksum, bool* readable,
                        std::uint32_t* checksum) {
  if (!frameTable.active) return false;
  if (record != frameTable.firstRecord + frameTable.next || frameTable.next >= frameTable.table.count) {
    frameTable.active = false;
    return false;
  }
  TableEntry entry;
  const bool read = readTableEntry(frameTable.table, &frameTable.nextOffset, frameTable.entryName, &entry);
  const std::uint32_t index = frameTable.next++;
  bool same = read && entry.nameUnits == nameUnits && entry.size == size;
  for (std::size_t i = 0; same && i < nameUnits; ++i) same = frameTable.entryName[i] == name[i];
  if (!same) {
    frameTable.active = false;
    return false;
  }
  if (frameTable.checked && files.awaitAnswer != nullptr) {
    files.awaitAnswer(files.context, index);
  } else if (frameTable.known[index] == kUnchecked) {
    return false;
  }
  *readable = frameTable.known[index] != kNoFile;
  *checksum = static_cast<std::uint32_t>(frameTable.known[index]);
  // The table's CRC-32 guards it against damage, not against a writer that
  // put another checksum in it than in the record: no stop is taken from it.
  if (entry.storedChecksum != storedChecksum) frameTable.active = false;
  return true;
}

bool stopAfterLastNeeded(ArchiveStream& s, FrameTable& frameTable, StepTotals& totals, bool* endsArchive,
                         std::uint64_t* skippedRecords) {
  if (!frameTable.active || frameTable.next <= frameTable.lastDiffering || frameTable.next >= frameTable.table.count)
    return false;
  // Every record so far agreed with its entry, so the decoder is inside the
  // table's data frame and has not passed its end.
  if (s.in.pos > frameTable.frameEnd || frameTable.frameEnd > s.in.size) {
    frameTable.active = false;
    return false;
  }
  const std::uint64_t from = s.in.pos;
  streamRestartAt(s, frameTable.frameEnd);
  *skippedRecords = frameTable.table.count - frameTable.next;
  *endsArchive = frameTable.table.endsArchive;
  totals.framesCut += 1;
  totals.recordsCut += *skippedRecords;
  totals.spanBytes += frameTable.frameEnd - from;
  if (frameTable.table.endsArchive) totals.endReached = true;
  frameTable.active = false;
  return true;
}

}  // namespace format
