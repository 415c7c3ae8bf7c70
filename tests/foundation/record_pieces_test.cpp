// Records larger than a group, cut into pieces: a piece's table reads back
// with where its bytes lie and a malformed one is refused for its fault; the
// writer cuts such a record into frames of a group's size that decode as
// one stream to the same archive; a reader over existing files steps over
// all of a record's pieces when its file is in place, decodes them all when
// it is not; and a reader that takes the pieces' tables for an unknown
// version (as one that knows only whole-record tables does) decodes every
// piece and reads the same records.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "bytes/little_endian.h"
#include "format/record_writer.h"
#include "format/attached_format.h"
#include "format/attached_scan.h"
#include "format/hand_made_archive.h"
#include "format/record_table.h"

namespace {

const unsigned char* bytes(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }

std::string varied(std::size_t size, std::uint32_t seed) {
  std::string s(size, '\0');
  for (std::size_t i = 0; i < size; ++i) {
    seed = seed * 1103515245u + 12345u;
    s[i] = static_cast<char>('a' + (seed >> 27));
  }
  return s;
}

constexpr std::uint64_t kGroup = 64 << 10;
const std::vector<format::Record> kRecords = {
    {u"app.exe", "MZ-not-really"},
    {u"models\\big.bin", varied(5 * kGroup - 1000, 7)},  // five pieces, the last one short
    {u"z.txt", "after the pieces"},
};

std::string packed(const std::vector<format::Record>& records) {
  format::CompressOptions o;
  o.level = 3;
  o.groupBytes = kGroup;
  std::string attached, error;
  EXPECT_TRUE(format::buildAttachedData(records, o, &attached, &error)) << error;
  return attached;
}

// Every record table of `attached`, in order, with where it stands.
struct Table {
  std::size_t at;
  format::RecordTable table;
};
std::vector<Table> tablesOf(const std::string& attached) {
  std::vector<Table> out;
  std::size_t at = format::kHeaderBytes;
  format::RecordTable t;
  while (format::readRecordTable(bytes(attached) + at, attached.size() - at, &t) == format::kOk) {
    out.push_back({at, t});
    at += t.frameBytes + t.dataFrameBytes;
  }
  return out;
}

// What a scan read: each record's name, whether its file was taken as in
// place, and whether its contents' checksum was its stored one.
struct Seen {
  std::map<std::u16string, std::uint32_t> stored;  // the files on the fake disk, by name
  std::set<std::u16string> changed;                // of those, the ones that differ
  std::vector<std::u16string> read;
  std::vector<bool> matched;
  bool checksumsHeld = true;
};
bool checksumOnDisk(void* context, std::uint64_t, const char16_t* name, std::size_t units, std::uint64_t,
                    std::uint32_t* checksum) {
  Seen* seen = static_cast<Seen*>(context);
  const std::u16string n(name, units);
  const auto found = seen->stored.find(n);
  if (found == seen->stored.end()) return false;
  *checksum = seen->changed.count(n) != 0 ? found->second ^ 1 : found->second;
  return true;
}

format::ScanTotals scan(const std::string& attached, Seen* seen, bool withDisk) {
  format::ScanCalls calls = {};
  calls.context = seen;
  calls.recordEnd = [](void* context, const format::ScanRecord& r, std::uint32_t computed) {
    Seen* s = static_cast<Seen*>(context);
    s->read.push_back(std::u16string(r.name, r.nameUnits));
    s->matched.push_back(r.existingMatches);
    s->checksumsHeld = s->checksumsHeld && computed == r.storedChecksum;
    return true;
  };
  if (withDisk) calls.existing = {seen, checksumOnDisk};
  format::ScanTotals totals = {};
  EXPECT_EQ(format::scanAttachedData(attached.data(), attached.size(), 0, &calls, &totals).code, format::kOk);
  return totals;
}

}  // namespace

TEST(RecordPieces, APieceTableReadsBackAndMalformedOnesAreRefused) {
  const format::TableRecord big = {u"big.bin", 1000, 0x1234};
  const std::uint64_t header = 2 * (7 + 1) + format::kSizeBytes + format::kChecksumBytes;
  const struct {
    const char* what;
    std::uint64_t offset, bytes;
    bool ends;
    format::Code expected;
    std::uint64_t archiveBytes;  // the data frame's, when sound
  } cases[] = {
      {"the first piece: the header and its bytes", 0, 400, false, format::kOk, header + 400},
      {"a piece between", 400, 400, false, format::kOk, 400},
      {"the last piece, ending the archive", 800, 200, true, format::kOk, 200 + 2},
      {"an empty piece", 400, 0, false, format::kTableBadLayout, 0},
      {"a piece past the contents' end", 800, 201, false, format::kTableBadLayout, 0},
      {"a piece before the last that ends the archive", 400, 400, true, format::kTableBadLayout, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string table = format::encodePieceTable(big, c.offset, c.bytes, 77, c.ends);
    format::RecordTable t;
    ASSERT_EQ(format::readRecordTable(bytes(table), table.size(), &t), c.expected);
    if (c.expected != format::kOk) continue;
    EXPECT_TRUE(t.piece);
    EXPECT_EQ(t.pieceOffset, c.offset);
    EXPECT_EQ(t.pieceBytes, c.bytes);
    EXPECT_EQ(t.count, 1u);
    EXPECT_EQ(t.endsArchive, c.ends);
    EXPECT_EQ(t.dataFrameBytes, 77u);
    EXPECT_EQ(t.archiveBytes, c.archiveBytes);
    std::uint64_t offset = 0;
    char16_t name[format::kNameUnits];
    format::TableEntry entry;
    ASSERT_TRUE(format::readTableEntry(t, &offset, name, &entry));
    EXPECT_TRUE(std::u16string(name) == big.name);
    EXPECT_EQ(entry.size, big.size);
    EXPECT_EQ(entry.storedChecksum, big.storedChecksum);
  }
  // A piece's table of two entries, or with no room for the piece's fields,
  // sealed as a writer would seal it.
  std::string two = format::encodeRecordTable({big, big}, 77, false);
  le::write16(reinterpret_cast<unsigned char*>(&two[12]), format::kPieceTableVersion);
  format::setTableFrameBytes(&two[0], two.size(), 77);
  std::string bare = format::encodeRecordTable({big}, 77, false);
  le::write16(reinterpret_cast<unsigned char*>(&bare[12]), format::kPieceTableVersion);
  format::setTableFrameBytes(&bare[0], bare.size(), 77);
  format::RecordTable t;
  EXPECT_EQ(format::readRecordTable(bytes(two), two.size(), &t), format::kTableBadLayout);
  EXPECT_EQ(format::readRecordTable(bytes(bare), bare.size(), &t), format::kTableBadLayout);
}

TEST(RecordPieces, ARecordLargerThanAGroupIsCutIntoFramesThatDecodeAsOneStream) {
  const std::string attached = packed(kRecords);
  const std::vector<Table> tables = tablesOf(attached);
  ASSERT_EQ(tables.size(), 7u);  // the program, five pieces, the last file
  EXPECT_FALSE(tables[0].table.piece);
  EXPECT_FALSE(tables[6].table.piece);
  EXPECT_TRUE(tables[6].table.endsArchive);
  for (std::size_t i = 1; i <= 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(tables[i].table.piece);
    EXPECT_EQ(tables[i].table.pieceOffset, (i - 1) * kGroup);
    EXPECT_EQ(tables[i].table.pieceBytes, i < 5 ? kGroup : kGroup - 1000);
  }
  format::PieceChain chain;
  const std::size_t first = tables[1].at;
  ASSERT_EQ(format::walkPieceChain(bytes(attached) + first, attached.size() - first, attached.size(), tables[1].table,
                                   &chain),
            format::kOk);
  EXPECT_EQ(chain.frames, 5u);
  EXPECT_EQ(chain.spanBytes, tables[6].at - first);
  EXPECT_FALSE(chain.endsArchive);

  Seen seen;
  const format::ScanTotals totals = scan(attached, &seen, false);
  EXPECT_EQ(totals.records, 3u);
  EXPECT_EQ(totals.decodedBytes, format::buildArchive(kRecords).size());
  EXPECT_TRUE(seen.checksumsHeld);

  // A piece whose offset does not follow on breaks the chain.
  std::string broken = attached;
  const Table& third = tables[3];
  le::write64(reinterpret_cast<unsigned char*>(&broken[third.at + third.table.frameBytes - 20]), 3 * kGroup);
  format::setTableFrameBytes(&broken[third.at], third.table.frameBytes, third.table.dataFrameBytes);
  EXPECT_EQ(
      format::walkPieceChain(bytes(broken) + first, broken.size() - first, broken.size(), tables[1].table, &chain),
      format::kTableBadLayout);
}

TEST(RecordPieces, AReaderStepsOverAllOfARecordsPiecesOrDecodesThemAllAsOneFile) {
  const std::string attached = packed(kRecords);
  // The same archive as a reader that knows only whole-record tables sees
  // it: the pieces' tables of a version it does not know.
  std::string unknown = attached;
  for (const Table& t : tablesOf(attached)) {
    if (!t.table.piece) continue;
    le::write16(reinterpret_cast<unsigned char*>(&unknown[t.at + 12]), 3);
    format::setTableFrameBytes(&unknown[t.at], t.table.frameBytes, t.table.dataFrameBytes);
  }
  format::RecordTable t;
  EXPECT_EQ(format::readRecordTable(bytes(unknown) + tablesOf(attached)[1].at, unknown.size(), &t),
            format::kTableBadVersion);

  const struct {
    const char* what;
    const std::string* attached;
    std::set<std::u16string> changed;
    std::vector<std::u16string> read;  // the records decoded, the rest stepped over
    std::vector<bool> matched;
    std::uint64_t framesStepped;
  } cases[] = {
      {"every file in place", &attached, {}, {}, {}, 7},
      {"the big file changed", &attached, {u"models\\big.bin"}, {u"models\\big.bin"}, {false}, 2},
      {"another file changed", &attached, {u"z.txt"}, {u"z.txt"}, {false}, 6},
      {"the pieces' tables unknown, every file in place", &unknown, {}, {u"models\\big.bin"}, {true}, 2},
      {"the pieces' tables unknown, the big file changed",
       &unknown,
       {u"models\\big.bin"},
       {u"models\\big.bin"},
       {false},
       2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Seen seen;
    for (const format::Record& r : kRecords)
      seen.stored[r.name] = format::checksumOf(r.contents.data(), r.contents.size());
    seen.changed = c.changed;
    const format::ScanTotals totals = scan(*c.attached, &seen, true);
    EXPECT_TRUE(seen.read == c.read);
    EXPECT_EQ(seen.matched, c.matched);
    EXPECT_TRUE(seen.checksumsHeld);
    EXPECT_EQ(totals.stepped.frames, c.framesStepped);
    EXPECT_EQ(totals.stepped.records + seen.read.size(), kRecords.size());
    EXPECT_TRUE(totals.stepped.endReached || !seen.read.empty());
  }
}
