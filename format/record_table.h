// The record table: a zstd skippable frame written just before a data frame,
// listing the records that frame holds, so that a reader can check the files
// on disk against them and pass over the whole frame without decoding it.
//
//   table frame = kTableFrameMagic (u32 LE) + payload size (u32 LE) + payload
//   payload     = "ORTB" + version (u16 LE) + flags (u16 LE)
//                 + the data frame's compressed size (u64 LE)
//                 + record count (u32 LE) + entry * count
//                 + CRC-32 of every payload byte before it (u32 LE)
//   entry       = name (UTF-16LE units + 0 unit) + size (u64 LE) + stored checksum (u32 LE)
//
// An entry is a record's header exactly as the archive holds it. Since it is
// a skippable frame, every reader that decodes the frames as one stream
// passes over it: the archive is the same with or without tables. Portable
// C++, no Windows calls; the launcher reads tables in place in the resource.
//
// A record larger than a group is cut into pieces, a frame each, so that
// its frames decode side by side like any others; a piece's table is
// version 2, one entry (the whole record's header) and then where the piece
// lies in the record's contents:
//
//   payload     = "ORTB" + 2 (u16 LE) + flags (u16 LE)
//                 + the data frame's compressed size (u64 LE)
//                 + 1 (u32 LE) + entry
//                 + the piece's offset in the contents (u64 LE)
//                 + the piece's bytes (u64 LE)
//                 + CRC-32 of every payload byte before it (u32 LE)
//
// The first piece's frame (offset 0) holds the record's header and the
// piece's bytes, every later one the piece's bytes alone, the last one the
// end record after them when the record ends the archive: decoded as one
// stream the frames are the archive as without pieces. A reader that knows
// only version 1 takes the pieces' tables for tables of another version and
// decodes their frames, which is what any such table asks of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "format/outcome.h"

namespace format {

// zstd's magic of a (non-skippable) data frame, and of its sixteen
// skippable frames (the low 4 bits free).
constexpr std::uint32_t kDataFrameMagic = 0xFD2FB528u;
constexpr std::uint32_t kSkippableMagic = 0x184D2A50u;
constexpr std::uint32_t kSkippableMagicMask = 0xFFFFFFF0u;

// One of the skippable-frame magics, kept for tables. Other programs may
// use the same one for their own data: the payload's own magic and version
// tell a table apart.
constexpr std::uint32_t kTableFrameMagic = kSkippableMagic + 7;
constexpr std::size_t kSkippableHeaderBytes = 8;  // magic + payload size
constexpr unsigned char kTableMagic[4] = {'O', 'R', 'T', 'B'};
constexpr std::uint16_t kTableVersion = 1;
constexpr std::uint16_t kPieceTableVersion = 2;
// A piece's offset and its bytes, after its one entry.
constexpr std::size_t kPieceFieldsBytes = 8 + 8;
// Flag: the data frame ends with the archive's end record, after the listed records.
constexpr std::uint16_t kTableEndsArchive = 1;
// Magic, version, flags, frame size, count; then the entries and the CRC.
constexpr std::size_t kTableFixedBytes = 4 + 2 + 2 + 8 + 4;
constexpr std::size_t kTableChecksumBytes = 4;
// Readers keep one checksum per entry of the table they stand before, so a
// table lists at most this many records (a writer starts a new frame first).
constexpr std::size_t kMaxTableRecords = 16384;

// --- Writing ---

struct TableRecord {
  std::u16string name;           // as the record holds it
  std::uint64_t size;            // contents bytes
  std::uint32_t storedChecksum;  // the record's checksum field
};

// The whole table frame. `dataFrameBytes` may be a placeholder (0) to be set
// with setTableFrameBytes once the data frame has been written.
std::string encodeRecordTable(const std::vector<TableRecord>& records, std::uint64_t dataFrameBytes, bool endsArchive);

// The table frame of a piece of `record`: `bytes` of its contents from
// `offset`; `endsArchive` only for the record's last piece.
std::string encodePieceTable(const TableRecord& record, std::uint64_t offset, std::uint64_t bytes,
                             std::uint64_t dataFrameBytes, bool endsArchive);

// Sets the data frame's compressed size in an encoded table frame (at
// `table`, `tableBytes` long) and recomputes the table's checksum.
void setTableFrameBytes(char* table, std::size_t tableBytes, std::uint64_t dataFrameBytes);

// --- Reading ---

// readRecordTable says kOk for a sound table (its fields are then set), or
// one of the kTable* codes.

struct RecordTable {
  std::uint64_t frameBytes;      // the table frame's bytes, header included
  std::uint64_t dataFrameBytes;  // the stated compressed size of the data frame after it
  std::uint32_t count;           // entries
  bool endsArchive;              // the data frame ends with the end record
  std::uint64_t archiveBytes;    // decoded bytes the data frame must hold: every
                                 // entry's record, plus the end record when it ends
  const unsigned char* entries;  // the first entry (in the caller's bytes)
  std::uint64_t entriesBytes;
  // A piece's table (count 1): which of the entry's contents its data frame
  // holds, and whether the record's header comes first (offset 0).
  bool piece;
  std::uint64_t pieceOffset;
  std::uint64_t pieceBytes;
};

// Reads the table frame at `at`, of which `available` bytes may be read.
// Checks the whole table (layout, bounds, checksum) before saying kOk,
// so that its entries can then be read without further checks.
Code readRecordTable(const unsigned char* at, std::uint64_t available, RecordTable* table);

// One entry of a table that was read: its name goes to `name` (kNameUnits
// units, NUL-terminated). `offset` starts at 0 and moves past the entry.
// False, with an empty name, when the entry no longer lies within the
// table's entries or its name has no end within kMaxNameUnits units (the
// bytes changed since readRecordTable checked them): such an entry matches
// no record and no file.
struct TableEntry {
  std::size_t nameUnits;
  std::uint64_t size;
  std::uint32_t storedChecksum;
};
bool readTableEntry(const RecordTable& table, std::uint64_t* offset, char16_t* name, TableEntry* entry);

// The checks of a table's data frame say kOk when it holds (a data frame of
// the stated size, declaring exactly the table's archive bytes), or one of
// the kTableFrame* codes.

// Checks the data frame at `frame` against the table without reading its
// blocks, which stay untouched in memory: zstd's frame header must declare
// the table's archive bytes, and the stated compressed size must end the
// frame where the next thing begins: another frame (zstd's or a skippable
// one), the trailer that ends the attached data, or nothing. `available`
// bytes from `frame` are readable, the last of the `attachedBytes` of the
// whole attached data (the trailer counts them).
Code checkTableFrameQuickly(const RecordTable& table, const unsigned char* frame, std::uint64_t available,
                            std::uint64_t attachedBytes);

// A record's pieces from its first (`first`, read at `at`, where
// `available` bytes may be read): each piece's table sound, of the same
// entry, its offset where the one before ended, its data frame holding as
// checkTableFrameQuickly says, until the contents' end. kOk with the whole
// span, or the first code that breaks the chain (kTableBadLayout for a
// piece that does not follow on).
struct PieceChain {
  std::uint64_t frames;        // data frames, one a piece
  std::uint64_t spanBytes;     // every piece's table and frame
  std::uint64_t archiveBytes;  // their decoded bytes
  bool endsArchive;            // the last piece ends with the end record
};
Code walkPieceChain(const unsigned char* at, std::uint64_t available, std::uint64_t attachedBytes,
                    const RecordTable& first, PieceChain* chain);

// The same, and the frame's compressed size exactly, from zstd's block
// headers: every block's page is read.
Code checkTableFrame(const RecordTable& table, const unsigned char* frame, std::uint64_t available,
                     std::uint64_t attachedBytes);

}  // namespace format
