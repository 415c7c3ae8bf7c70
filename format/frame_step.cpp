// The step over data frames whose files are in place (see frame_step.h).
#include "format/frame_step.h"

#include <zstd.h>

#include <cstdlib>

#include "format/attached_format.h"

namespace format {

namespace {
bool takeStorage(StepMemo& memo) {
  if (memo.known == nullptr) memo.known = static_cast<std::uint64_t*>(std::malloc(kMaxTableRecords * sizeof(std::uint64_t)));
  if (memo.entryOffsets == nullptr) {
    memo.entryOffsets = static_cast<std::uint32_t*>(std::malloc(kMaxTableRecords * sizeof(std::uint32_t)));
  }
  return memo.known != nullptr && memo.entryOffsets != nullptr;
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
  const bool readable = files.checksum(files.context, check.firstRecord + i, name, entry.nameUnits, entry.size, &checksum);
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
// every file matches; otherwise the memo holds what the frame's decoding
// needs.
bool checkTable(StepMemo& memo, const RecordTable& table, const ExistingFiles& files, std::uint64_t firstRecord) {
  memo.lastDiffering = table.count;  // no stop until the check below says where
  memo.checked = false;
  std::uint64_t offset = 0;
  for (std::uint32_t i = 0; i < table.count; ++i) {
    memo.entryOffsets[i] = static_cast<std::uint32_t>(offset);  // entries lie in a resource below 4 GiB
    TableEntry entry;
    if (!readTableEntry(table, &offset, memo.entryName, &entry)) return false;
    if (firstRecord == 0 && i == 0 && !memo.firstNameKnown) {
      for (std::size_t u = 0; u <= entry.nameUnits; ++u) memo.firstName[u] = memo.entryName[u];
      memo.firstNameUnits = entry.nameUnits;
      memo.firstNameKnown = true;
    }
  }
  const TableCheck check = {&table, firstRecord, memo.entryOffsets, memo.known};
  TableVerdict verdict;
  if (files.checkTable != nullptr) {
    files.checkTable(files.context, check, &verdict);
  } else {
    for (std::uint32_t i = 0; i < table.count; ++i) memo.known[i] = kUnchecked;
    verdict = checkInOrder(check, files, memo.entryName);
  }
  memo.checked = true;
  if (verdict.firstDiffering >= table.count) return true;
  memo.lastDiffering = verdict.lastDiffering;
  return false;
}
}  // namespace

bool readCheckEntry(const TableCheck& check, std::uint32_t i, char16_t* name, TableEntry* entry) {
  std::uint64_t offset = check.entryOffsets[i];
  return readTableEntry(*check.table, &offset, name, entry);
}

void memoRelease(StepMemo& memo) {
  std::free(memo.known);
  std::free(memo.entryOffsets);
  memo.known = nullptr;
  memo.entryOffsets = nullptr;
  memo.active = false;
}

void stepOverFrames(ArchiveStream& s, const ExistingFiles& files, std::uint64_t nextRecord, StepMemo& memo,
                    StepTotals& totals) {
  if (!streamAtFrameBoundary(s)) return;  // inside a frame: the memo still serves its records
  memo.active = false;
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
    if (!takeStorage(memo)) return;  // no memory for the answers: the frame is decoded
    if (!checkTable(memo, table, files, nextRecord)) {
      memo.active = true;
      memo.table = table;
      memo.firstRecord = nextRecord;
      memo.next = 0;
      memo.nextOffset = 0;
      memo.frameEnd = s.in.pos + table.frameBytes + table.dataFrameBytes;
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

bool memoChecksum(StepMemo& memo, const ExistingFiles& files, std::uint64_t record, const char16_t* name, std::size_t nameUnits,
                  std::uint64_t size, std::uint32_t storedChecksum, bool* readable, std::uint32_t* checksum) {
  if (!memo.active) return false;
  if (record != memo.firstRecord + memo.next || memo.next >= memo.table.count) {
    memo.active = false;
    return false;
  }
  TableEntry entry;
  const bool read = readTableEntry(memo.table, &memo.nextOffset, memo.entryName, &entry);
  const std::uint32_t index = memo.next++;
  bool same = read && entry.nameUnits == nameUnits && entry.size == size;
  for (std::size_t i = 0; same && i < nameUnits; ++i) same = memo.entryName[i] == name[i];
  if (!same) {
    memo.active = false;
    return false;
  }
  if (memo.checked && files.awaitAnswer != nullptr) {
    files.awaitAnswer(files.context, index);
  } else if (memo.known[index] == kUnchecked) {
    return false;
  }
  *readable = memo.known[index] != kNoFile;
  *checksum = static_cast<std::uint32_t>(memo.known[index]);
  // The table's CRC-32 guards it against damage, not against a writer that
  // put another checksum in it than in the record: no stop is taken from it.
  if (entry.storedChecksum != storedChecksum) memo.active = false;
  return true;
}

bool stopAfterLastNeeded(ArchiveStream& s, StepMemo& memo, StepTotals& totals, bool* endsArchive,
                         std::uint64_t* skippedRecords) {
  if (!memo.active || memo.next <= memo.lastDiffering || memo.next >= memo.table.count) return false;
  // Every record so far agreed with its entry, so the decoder is inside the
  // table's data frame and has not passed its end.
  if (s.in.pos > memo.frameEnd || memo.frameEnd > s.in.size) {
    memo.active = false;
    return false;
  }
  const std::uint64_t from = s.in.pos;
  streamRestartAt(s, memo.frameEnd);
  *skippedRecords = memo.table.count - memo.next;
  *endsArchive = memo.table.endsArchive;
  totals.framesCut += 1;
  totals.recordsCut += *skippedRecords;
  totals.spanBytes += memo.frameEnd - from;
  if (memo.table.endsArchive) totals.endReached = true;
  memo.active = false;
  return true;
}

}  // namespace format
