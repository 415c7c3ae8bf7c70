// The walk over the record tables ahead (see table_walk.h).
#include "format/table_walk.h"

#include "format/attached_format.h"

namespace format {

bool visitEntriesFrom(const RecordTable& table, std::uint64_t offset, char16_t* name, EntryVisit visit, void* context) {
  while (offset < table.entriesBytes) {
    TableEntry entry;
    if (!readTableEntry(table, &offset, name, &entry)) return false;
    if (!visit(context, name, entry.nameUnits, entry.size, entry.storedChecksum)) return false;
  }
  return true;
}

bool recordBytesThrough(const RecordTable& table, std::uint32_t last, std::uint64_t* bytes) {
  char16_t name[kNameUnits];
  std::uint64_t offset = 0;
  std::uint64_t total = 0;
  for (std::uint32_t i = 0; i <= last; ++i) {
    TableEntry entry;
    if (i >= table.count || !readTableEntry(table, &offset, name, &entry)) return false;
    total += 2 * (entry.nameUnits + 1) + kSizeBytes + kChecksumBytes + entry.size;
  }
  *bytes = total;
  return true;
}

bool visitLaterTables(const unsigned char* at, std::uint64_t available, char16_t* name, EntryVisit visit,
                      void* context) {
  for (;;) {
    RecordTable table;
    if (readRecordTable(at, available, &table) != kOk) return false;
    // A record in pieces is met once, at its first piece.
    if ((!table.piece || table.pieceOffset == 0) && !visitEntriesFrom(table, 0, name, visit, context)) return false;
    if (table.endsArchive) return true;
    // readRecordTable bounds the table by `available`, not its data frame.
    const std::uint64_t hop = table.frameBytes + table.dataFrameBytes;
    if (table.dataFrameBytes > available - table.frameBytes) return false;
    at += hop;
    available -= hop;
  }
}

}  // namespace format
