// The record table's encoder, its bounds-checked reader and the check of the
// data frame it describes (see record_table.h).
#include "format/record_table.h"

#include <zstd.h>

#include <cstring>

#include "bytes/little_endian.h"
#include "format/attached_format.h"
#include "format/frame_walk.h"

namespace format {

namespace {

// Offsets in the table frame.
constexpr std::size_t kPayloadAt = kSkippableHeaderBytes;
// Each offset adds the width of the field before it: the payload starts at 8, so the version is at
// 12, the flags at 14, the frame size at 16, the count at 24 and the entries at 28.
constexpr std::size_t kVersionAt = kPayloadAt + 4;
constexpr std::size_t kFlagsAt = kVersionAt + 2;
constexpr std::size_t kFrameBytesAt = kFlagsAt + 2;
constexpr std::size_t kCountAt = kFrameBytesAt + 8;
constexpr std::size_t kEntriesAt = kCountAt + 4;
static_assert(kEntriesAt == kPayloadAt + kTableFixedBytes, "the fixed fields as documented");

// A table with a flag bit outside this mask is refused by readRecordTable as kTableBadVersion.
constexpr std::uint16_t kKnownFlags = kTableEndsArchive;

// A record's decoded bytes: name and its 0 unit, size, checksum, contents.
// False when the sum passes 2^64.
bool addRecordBytes(std::uint64_t* total, std::size_t nameUnits, std::uint64_t size) {
  // A name of 3 units takes 2 * 4 + 8 + 4 = 20 bytes ahead of the contents.
  const std::uint64_t header = 2 * (nameUnits + 1) + kSizeBytes + kChecksumBytes;
  // Compared by subtraction because the sums themselves could wrap. The first test must come
  // first: it keeps the second one's right side from going below 0. On false, the total is
  // unchanged.
  if (size > ~0ull - header || *total > ~0ull - header - size) return false;
  *total += header + size;
  return true;
}

// Covers the payload from its magic up to the checksum field; the eight bytes of the skippable
// frame header stay outside.
std::uint32_t payloadChecksum(const unsigned char* payload, std::uint64_t bytesBeforeChecksum) {
  return crc32Update(0, payload, bytesBeforeChecksum);
}

// The fixed fields and the entries; the caller adds a piece's fields.
std::string tableHead(std::uint16_t version, const TableRecord* records, std::size_t count, bool endsArchive) {
  std::string table;
  le::append32(table, kTableFrameMagic);
  le::append32(table, 0);  // the payload size, set by sealTable
  table.append(reinterpret_cast<const char*>(kTableMagic), sizeof kTableMagic);
  le::append16(table, version);
  const std::uint16_t flags = endsArchive ? kTableEndsArchive : 0;
  le::append16(table, flags);
  le::append64(table, 0);  // the data frame's size, set by sealTable
  le::append32(table, static_cast<std::uint32_t>(count));
  for (std::size_t i = 0; i < count; ++i) {
    // The same header encoder as for the archive's records, so the name, size and checksum have
    // the archive's layout.
    appendRecordHeader(table, records[i].name, records[i].size, records[i].storedChecksum);
  }
  return table;
}

// Finishes a table once its last field is appended. The checksum's room is added first, so that
// the payload size counts it: a table without entries has 20 + 4 = 24 payload bytes.
std::string sealTable(std::string table, std::uint64_t dataFrameBytes) {
  le::append32(table, 0);  // the checksum, set below
  le::write32(reinterpret_cast<unsigned char*>(&table[4]),
              static_cast<std::uint32_t>(table.size() - kSkippableHeaderBytes));
  // Comes last, since the checksum it computes covers everything appended before.
  setTableFrameBytes(&table[0], table.size(), dataFrameBytes);
  return table;
}
}  // namespace

std::string encodeRecordTable(const std::vector<TableRecord>& records, std::uint64_t dataFrameBytes, bool endsArchive) {
  return sealTable(tableHead(kTableVersion, records.data(), records.size(), endsArchive), dataFrameBytes);
}

std::string encodePieceTable(const TableRecord& record, std::uint64_t offset, std::uint64_t bytes,
                             std::uint64_t dataFrameBytes, bool endsArchive) {
  // The piece's offset and length follow the entry, so the head is laid out as in an ordinary
  // table with a count of 1.
  std::string table = tableHead(kPieceTableVersion, &record, 1, endsArchive);
  le::append64(table, offset);
  le::append64(table, bytes);
  return sealTable(std::move(table), dataFrameBytes);
}

// Can be called again on a finished table. The size is written before the checksum is taken,
// because the checksum covers it.
void setTableFrameBytes(char* table, std::size_t tableBytes, std::uint64_t dataFrameBytes) {
  unsigned char* t = reinterpret_cast<unsigned char*>(table);
  le::write64(t + kFrameBytesAt, dataFrameBytes);
  const std::size_t crcAt = tableBytes - kTableChecksumBytes;
  le::write32(t + crcAt, payloadChecksum(t + kPayloadAt, crcAt - kPayloadAt));
}

Code readRecordTable(const unsigned char* at, std::uint64_t available, RecordTable* table) {
  // Without the magic this is simply no table; once the magic matches, missing bytes mean a table
  // that is cut off.
  if (available < 4 || le::read32(at) != kTableFrameMagic) return kTableNone;
  if (available < kSkippableHeaderBytes) return kTableCut;
  const std::uint64_t payloadBytes = le::read32(at + 4);
  // The line above ensures at least 8 available bytes, so the subtraction can't wrap.
  if (payloadBytes > available - kSkippableHeaderBytes) return kTableCut;
  const unsigned char* payload = at + kPayloadAt;
  if (payloadBytes < sizeof kTableMagic || payload[0] != kTableMagic[0] || payload[1] != kTableMagic[1] ||
      payload[2] != kTableMagic[2] || payload[3] != kTableMagic[3]) {
    return kTableNone;  // another program's skippable frame
  }
  // At least 24 payload bytes from here on, so the fixed fields can be read and crcAt is at least
  // 20.
  if (payloadBytes < kTableFixedBytes + kTableChecksumBytes) return kTableBadLayout;
  const std::uint16_t flags = le::read16(at + kFlagsAt);
  const std::uint16_t version = le::read16(at + kVersionAt);
  if ((version != kTableVersion && version != kPieceTableVersion) || (flags & ~kKnownFlags) != 0) {
    return kTableBadVersion;
  }
  const bool piece = version == kPieceTableVersion;
  const std::uint64_t crcAt = payloadBytes - kTableChecksumBytes;  // in the payload
  // Checked before the count and the entries are used.
  if (le::read32(payload + crcAt) != payloadChecksum(payload, crcAt)) return kTableBadChecksum;

  const std::uint32_t count = le::read32(at + kCountAt);
  if (count > kMaxTableRecords || (piece && count != 1)) return kTableBadLayout;
  // Without this test, a piece's table too short for its two fields would make entriesBytes wrap
  // to a huge number.
  if (piece && crcAt < kTableFixedBytes + kPieceFieldsBytes) return kTableBadLayout;
  const unsigned char* const entries = at + kEntriesAt;
  const std::uint64_t entriesBytes = crcAt - kTableFixedBytes - (piece ? kPieceFieldsBytes : 0);
  const bool endsArchive = (flags & kTableEndsArchive) != 0;
  // The end record is one 0 unit, so it adds 2 decoded bytes.
  std::uint64_t archiveBytes = endsArchive ? 2 : 0;
  std::uint64_t offset = 0;
  std::uint64_t pieceOffset = 0;
  std::uint64_t pieceBytes = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::size_t units = 0;
    for (;;) {
      // offset never passes entriesBytes, so the difference is the true number of bytes left.
      if (entriesBytes - offset < 2) return kTableBadLayout;
      const std::uint16_t unit = le::read16(entries + offset);
      offset += 2;
      if (unit == 0) break;
      if (++units > kMaxNameUnits) return kTableBadLayout;
    }
    // An empty name is refused, since in the archive a lone 0 unit is the end record.
    if (units == 0 || entriesBytes - offset < kSizeBytes + kChecksumBytes) return kTableBadLayout;
    const std::uint64_t size = le::read64(entries + offset);
    offset += kSizeBytes + kChecksumBytes;
    if (!piece) {
      if (!addRecordBytes(&archiveBytes, units, size)) return kTableBadLayout;
      continue;
    }
    // A piece: some bytes of the contents, the last of them only with the
    // end record after them; the header only in the first.
    pieceOffset = le::read64(entries + entriesBytes);
    pieceBytes = le::read64(entries + entriesBytes + 8);
    // The offset is compared first so that size - pieceOffset can't wrap. With a size of 100 and
    // an offset of 60, 40 bytes pass and 41 fail.
    if (pieceBytes == 0 || pieceOffset > size || pieceBytes > size - pieceOffset) return kTableBadLayout;
    if (endsArchive && pieceOffset + pieceBytes != size) return kTableBadLayout;
    // Only the first piece's frame carries the header: a 3-unit name with 50 bytes of contents
    // gives 20 + 50 = 70, while a later piece of 50 bytes gives 50.
    if (pieceOffset == 0) {
      if (!addRecordBytes(&archiveBytes, units, pieceBytes)) return kTableBadLayout;
    } else {
      if (pieceBytes > ~0ull - archiveBytes) return kTableBadLayout;
      archiveBytes += pieceBytes;
    }
  }
  // The entries must fill their space exactly; bytes left over make the table invalid.
  if (offset != entriesBytes) return kTableBadLayout;

  // The caller's table is written only after every check has passed, so a failure leaves it as it
  // was.
  table->frameBytes = kSkippableHeaderBytes + payloadBytes;
  table->dataFrameBytes = le::read64(at + kFrameBytesAt);
  table->count = count;
  table->endsArchive = endsArchive;
  table->archiveBytes = archiveBytes;
  table->entries = entries;
  table->entriesBytes = entriesBytes;
  table->piece = piece;
  table->pieceOffset = pieceOffset;
  table->pieceBytes = pieceBytes;
  return kOk;
}

bool readTableEntry(const RecordTable& table, std::uint64_t* offset, char16_t* name, TableEntry* entry) {
  // readRecordTable checked the whole table, but the bytes are read again
  // later (the reuse check's frame table, the second checking thread): every read
  // stays within the entries and the name limit whatever they hold by then.
  entry->nameUnits = 0;
  entry->size = 0;
  entry->storedChecksum = 0;
  name[0] = 0;
  const std::uint64_t start = *offset;
  // Keeps the subtraction below from wrapping when the offset lies past the entries.
  if (start > table.entriesBytes) return false;
  const unsigned char* p = table.entries + start;
  const std::uint64_t left = table.entriesBytes - start;
  std::size_t units = 0;
  for (;; ++units) {
    // Tested before each unit is read. The highest index written is kMaxNameUnits, and there only
    // a 0 unit ends the name; any other unit fails on the next round.
    if (units > kMaxNameUnits || 2 * (units + 1) > left) {
      name[0] = 0;
      return false;
    }
    name[units] = static_cast<char16_t>(le::read16(p + 2 * units));
    if (name[units] == 0) break;
  }
  const std::uint64_t nameBytes = 2 * (units + 1);
  // The loop has shown that nameBytes fits in `left`, so this difference can't wrap.
  if (left - nameBytes < kSizeBytes + kChecksumBytes) {
    name[0] = 0;
    return false;
  }
  p += nameBytes;
  // The entry is filled and the offset moved only on success; a failed call leaves the offset
  // where it was.
  entry->nameUnits = units;
  entry->size = le::read64(p);
  entry->storedChecksum = le::read32(p + kSizeBytes);
  *offset += nameBytes + kSizeBytes + kChecksumBytes;
  return true;
}

Code checkTableFrameQuickly(const RecordTable& table, const unsigned char* frame, std::uint64_t available,
                            std::uint64_t attachedBytes) {
  if (available < 4 || le::read32(frame) != kDataFrameMagic) return kTableFrameMissing;
  // The stated size is held to the readable bytes before zstd is given it as a length.
  if (table.dataFrameBytes > available) return kTableFrameSizeWrong;
  // zstd takes a size_t; the launcher and the packer are 64-bit.
  const unsigned long long content = ZSTD_getFrameContentSize(frame, static_cast<std::size_t>(table.dataFrameBytes));
  if (content == ZSTD_CONTENTSIZE_ERROR) return kTableFrameSizeWrong;  // not even its header fits
  // A frame that doesn't declare its content size can't be compared with the table, so it counts
  // as wrong.
  if (content == ZSTD_CONTENTSIZE_UNKNOWN || content != table.archiveBytes) return kTableFrameContentWrong;
  const unsigned char* next = frame + table.dataFrameBytes;
  const std::uint64_t left = available - table.dataFrameBytes;
  if (left == 0) return kOk;
  // The mask drops the low 4 bits, so every skippable magic matches: 0x184D2A57 becomes
  // 0x184D2A50.
  if (left >= 4 &&
      (le::read32(next) == kDataFrameMagic || (le::read32(next) & kSkippableMagicMask) == kSkippableMagic)) {
    return kOk;
  }
  // The trailer must be all that remains: six 0 bytes, then a 64-bit count equal to attachedBytes
  // less kTrailerCountBytes.
  const bool trailer = left == kTrailerBytes && le::read32(next) == 0 && le::read16(next + 4) == 0 &&
                       le::read64(next + 6) == attachedBytes - kTrailerCountBytes;
  return trailer ? kOk : kTableFrameSizeWrong;
}

Code checkTableFrame(const RecordTable& table, const unsigned char* frame, std::uint64_t available,
                     std::uint64_t attachedBytes) {
  // The cheap check runs first, so the block headers are walked only for a frame that passes it.
  const Code quick = checkTableFrameQuickly(table, frame, available, attachedBytes);
  if (quick != kOk) return quick;
  const std::uint64_t found = frameBytesAt(frame, available, 0);
  // A result of 0 is refused even when the table also states 0.
  return found != 0 && found == table.dataFrameBytes ? kOk : kTableFrameSizeWrong;
}

Code walkPieceChain(const unsigned char* at, std::uint64_t available, std::uint64_t attachedBytes,
                    const RecordTable& first, PieceChain* chain) {
  *chain = PieceChain{0, 0, 0, false};
  if (!first.piece || first.pieceOffset != 0) return kTableBadLayout;
  TableEntry entry;
  std::uint64_t offset = 0;
  char16_t name[kNameUnits];
  if (!readTableEntry(first, &offset, name, &entry)) return kTableBadLayout;
  RecordTable table = first;
  // For a record of 100 bytes in pieces of 40, 40 and 20, this goes 0, 40, 80 and then 100, which
  // ends the loop.
  std::uint64_t next = 0;  // where the next piece must begin in the contents
  for (;;) {
    // The lengths are compared before memcmp, so it stays within both tables' entries. Equal bytes
    // mean the same name, size and stored checksum.
    const bool same = table.piece && table.pieceOffset == next && table.entriesBytes == first.entriesBytes &&
                      std::memcmp(table.entries, first.entries, static_cast<std::size_t>(first.entriesBytes)) == 0;
    if (!same) return kTableBadLayout;
    // readRecordTable bounds the table by `available`, not its data frame.
    const Code held = checkTableFrameQuickly(table, at + table.frameBytes, available - table.frameBytes, attachedBytes);
    if (held != kOk) return held;
    const std::uint64_t hop = table.frameBytes + table.dataFrameBytes;
    chain->frames += 1;
    // The totals grow piece by piece, so when the chain breaks they cover just the pieces that
    // held.
    chain->spanBytes += hop;
    chain->archiveBytes += table.archiveBytes;
    next += table.pieceBytes;
    // next can't jump past the size: readRecordTable lets no piece reach beyond the contents, and
    // each begins exactly at next. Pieces are never empty, so the loop always moves on.
    if (next == entry.size) {
      chain->endsArchive = table.endsArchive;
      return kOk;
    }
    at += hop;
    // Both parts of the hop were checked against the available bytes, so this can't wrap. If
    // nothing is left, readRecordTable answers kTableNone and the chain fails.
    available -= hop;
    const Code read = readRecordTable(at, available, &table);
    if (read != kOk) return read;
  }
}

}  // namespace format
