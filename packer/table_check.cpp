// Record tables against their frames (see table_check.h).
#include "packer/table_check.h"

#include "bytes/little_endian.h"
#include "format/attached_format.h"
#include "format/frame_walk.h"
#include "format/record_reader.h"
#include "format/record_table.h"
#include "format/stream_reader.h"
#include "packer/text_forms.h"

namespace pack {

namespace {
// Contents of the frame's records are decoded through this buffer.
constexpr std::size_t kSkipBytes = 1 << 16;
// Shared scratch space: the decoded bytes are overwritten by the next piece and not looked at.
unsigned char gSkip[kSkipBytes];  // one thread at a time

std::string describeEntry(const std::u16string& name, std::uint64_t size, std::uint32_t checksum) {
  return "'" + printable(name) + "' (" + std::to_string(size) + " bytes, CRC-32 " + hex32(checksum) + ")";
}

// Decodes the frame after `table` on its own and compares its records with
// the table's entries; a piece's frame holds the record's header only when
// it is the first, and the piece's bytes of its contents.
bool frameHoldsTable(const format::RecordTable& table, const unsigned char* frame, std::string* problem) {
  format::ArchiveStream s;
  if (format::streamOpen(s, frame, table.dataFrameBytes) != format::kOk) {
    *problem = "out of memory for the decoder";
    return false;
  }
  std::uint64_t offset = 0;
  bool ok = true;
  char16_t listed[format::kNameUnits];
  char16_t held[format::kNameUnits];
  for (std::uint32_t i = 0; ok && i < table.count; ++i) {
    format::TableEntry entry;
    format::readTableEntry(table, &offset, listed, &entry);
    const std::u16string listedName(listed, entry.nameUnits);
    std::uint64_t size = 0;
    std::uint32_t checksum = 0;
    if (table.piece && table.pieceOffset != 0) {
      size = table.pieceBytes;
    } else if (format::readRecordName(s, held, format::kNameUnits) != format::kRecord ||
               !format::readRecordSize(s, &size) || !format::readRecordChecksum(s, &checksum)) {
      *problem = "its frame holds no record where the table lists " +
                 describeEntry(listedName, entry.size, entry.storedChecksum);
      ok = false;
      break;
    } else {
      const std::u16string heldName(held);
      if (heldName != listedName || size != entry.size || checksum != entry.storedChecksum) {
        *problem = "the table lists " + describeEntry(listedName, entry.size, entry.storedChecksum) +
                   " where its frame holds " + describeEntry(heldName, size, checksum);
        ok = false;
        break;
      }
      if (table.piece) size = table.pieceBytes;
    }
    for (std::uint64_t left = size; ok && left != 0;) {
      const std::size_t n = left < kSkipBytes ? static_cast<std::size_t>(left) : kSkipBytes;
      ok = format::streamRead(s, gSkip, n);
      left -= n;
    }
    if (!ok) *problem = "its frame can't be decoded";
  }
  if (ok && table.endsArchive && format::readRecordName(s, held, format::kNameUnits) != format::kEnd) {
    *problem = "the table says its frame ends the archive, but no end record follows its records there";
    ok = false;
  }
  unsigned char more = 0;
  if (ok && format::streamRead(s, &more, 1)) {
    *problem = "its frame holds more than the table lists";
    ok = false;
  }
  format::streamClose(s);
  return ok;
}
}  // namespace

bool checkRecordTables(const unsigned char* attached, std::uint64_t bytes, bool decode, TableSummary* summary,
                       std::string* problem) {
  *summary = TableSummary();
  // The record whose pieces are being met: its entry as each piece's table
  // holds it, and where its next piece must begin (0: none goes on).
  std::string pieceEntry;
  std::uint64_t pieceNext = 0;
  std::uint64_t pieceTable = 0;
  auto brokenOff = [&](std::string* why) {
    *why = "record table " + std::to_string(pieceTable) + ": the record it cuts into pieces breaks off at byte " +
           std::to_string(pieceNext) + " of its contents";
    return false;
  };
  format::FrameWalk walk = format::walkFrames(attached, bytes, format::kHeaderBytes);
  while (format::nextFrame(walk)) {  // up to the trailer, or whatever follows the frames
    const std::uint64_t at = walk.at;
    const unsigned char* frame = attached + at;
    const std::uint64_t left = bytes - at;
    format::RecordTable table;
    const format::Code read = format::readRecordTable(frame, left, &table);
    if (read == format::kTableNone) {
      if (le::read32(frame) == format::kDataFrameMagic) {
        summary->frames += 1;
        if (decode && pieceNext != 0) return brokenOff(problem);
      }
      continue;
    }
    summary->tables += 1;
    const std::string label =
        "record table " + std::to_string(summary->tables) + " (at byte " + std::to_string(at) + "): ";
    if (!decode) continue;
    if (read != format::kOk) {
      *problem = label + format::outcomeName(read);
      return false;
    }
    const format::Code held = format::checkTableFrame(table, frame + table.frameBytes, left - table.frameBytes, bytes);
    if (held != format::kOk) {
      *problem = label + format::outcomeName(held);
      return false;
    }
    // A record's pieces come one after another, each where the one before
    // ended, with nothing between them.
    const std::string entryBytes(reinterpret_cast<const char*>(table.entries),
                                 static_cast<std::size_t>(table.entriesBytes));
    if (pieceNext != 0 && (!table.piece || table.pieceOffset == 0)) return brokenOff(problem);
    if (table.piece && table.pieceOffset != 0 && (table.pieceOffset != pieceNext || entryBytes != pieceEntry)) {
      *problem = label + "a piece of a record that does not go on from the frame before";
      return false;
    }
    if (!frameHoldsTable(table, frame + table.frameBytes, problem)) {
      *problem = label + *problem;
      return false;
    }
    if (table.piece) {
      format::TableEntry entry;
      std::uint64_t offset = 0;
      char16_t name[format::kNameUnits];
      format::readTableEntry(table, &offset, name, &entry);
      pieceEntry = entryBytes;
      pieceNext = table.pieceOffset + table.pieceBytes == entry.size ? 0 : table.pieceOffset + table.pieceBytes;
      pieceTable = summary->tables;
    }
    summary->frames += 1;
    walk.next = at + table.frameBytes + table.dataFrameBytes;
  }
  if (decode && pieceNext != 0) return brokenOff(problem);
  return true;
}

}  // namespace pack
