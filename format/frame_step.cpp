// The step over data frames whose files are in place (see frame_step.h).
#include "format/frame_step.h"

#include <zstd.h>

#include "format/attached_format.h"

namespace format {

namespace {
// The checksums of the memo's table, one per entry checksummed so far.
// kNoFile stands for a file that is missing or can't be read: it can't be a
// checksum, which fits in 32 bits.
constexpr std::uint64_t kNoFile = ~0ull;
std::uint64_t gKnown[kMaxTableRecords];  // one thread at a time
char16_t gEntryName[kNameUnits];

// Checksums the table's files in order up to the first that doesn't match,
// remembering each answer. True when every one matches.
bool checkInOrder(const RecordTable& table, const ExistingFiles& files, std::uint64_t firstRecord,
                  std::uint32_t* known) {
  std::uint64_t offset = 0;
  for (std::uint32_t i = 0; i < table.count; ++i) {
    TableEntry entry;
    readTableEntry(table, &offset, gEntryName, &entry);
    std::uint32_t checksum = 0;
    const bool readable = files.checksum(files.context, firstRecord + i, gEntryName, entry.nameUnits, &checksum);
    gKnown[i] = readable ? checksum : kNoFile;
    *known = i + 1;
    if (!readable || checksum != entry.storedChecksum) return false;
  }
  return true;
}

bool everyFileMatches(const RecordTable& table, const ExistingFiles& files, std::uint64_t firstRecord,
                      std::uint32_t* known) {
  if (files.beginTable != nullptr) files.beginTable(files.context, table, firstRecord);
  const bool all = checkInOrder(table, files, firstRecord, known);
  if (files.endTable != nullptr) files.endTable(files.context);
  return all;
}
}  // namespace

bool atFrameBoundary(const ArchiveStream& s) { return s.out.pos == s.out.size && s.lastResult == 0; }

void stepOverFrames(ArchiveStream& s, const ExistingFiles& files, std::uint64_t nextRecord, StepMemo& memo,
                    StepTotals& totals) {
  if (!atFrameBoundary(s)) return;  // inside a frame: the memo still serves its records
  memo.active = false;
  do {
    const unsigned char* at = static_cast<const unsigned char*>(s.in.src) + s.in.pos;
    const std::uint64_t available = s.in.size - s.in.pos;
    RecordTable table;
    if (readRecordTable(at, available, &table) != kTableRead) return;
    // The frame's blocks are never touched: reading each block header would
    // bring most of its pages into memory.
    const std::uint64_t attachedBytes = kHeaderBytes + s.in.size;
    if (checkTableFrameQuickly(table, at + table.frameBytes, available - table.frameBytes, attachedBytes) !=
        kTableFrameHolds) {
      return;
    }
    std::uint32_t known = 0;
    if (!everyFileMatches(table, files, nextRecord, &known)) {
      memo.active = true;
      memo.table = table;
      memo.firstRecord = nextRecord;
      memo.known = known;
      memo.next = 0;
      memo.nextOffset = 0;
      return;
    }
    // checkTableFrameQuickly found both within the input.
    const std::uint64_t passed = table.frameBytes + table.dataFrameBytes;
    s.in.pos += static_cast<std::size_t>(passed);
    ZSTD_DCtx_reset(s.context, ZSTD_reset_session_only);
    nextRecord += table.count;
    totals.frames += 1;
    totals.records += table.count;
    totals.archiveBytes += table.archiveBytes;
    totals.spanBytes += passed;
    if (table.endsArchive) {
      totals.endReached = true;
      return;
    }
  } while (atFrameBoundary(s));
}

bool memoChecksum(StepMemo& memo, std::uint64_t record, const char16_t* name, std::size_t nameUnits,
                  std::uint64_t size, bool* readable, std::uint32_t* checksum) {
  if (!memo.active) return false;
  if (record != memo.firstRecord + memo.next || memo.next >= memo.known) {
    memo.active = false;
    return false;
  }
  TableEntry entry;
  readTableEntry(memo.table, &memo.nextOffset, gEntryName, &entry);
  const std::uint32_t index = memo.next++;
  bool same = entry.nameUnits == nameUnits && entry.size == size;
  for (std::size_t i = 0; same && i < nameUnits; ++i) same = gEntryName[i] == name[i];
  if (!same) {
    memo.active = false;
    return false;
  }
  *readable = gKnown[index] != kNoFile;
  *checksum = static_cast<std::uint32_t>(gKnown[index]);
  return true;
}

}  // namespace format
