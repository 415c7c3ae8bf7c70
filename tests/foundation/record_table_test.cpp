// The record table's bytes: what the encoder writes reads back as the same
// records, whose entries are the archive's own record headers; no cut and no
// changed bit of a table reads as sound; tables that are well sealed but
// malformed are refused for their fault; and the data frame after a table is
// checked against it without being decoded: quickly from its frame header
// and what follows it, or wholly from its block headers too.
#include <gtest/gtest.h>

#include "bytes/little_endian.h"
#include "format/attached_format.h"
#include "format/hand_made_archive.h"
#include "format/record_table.h"
#include "tests/foundation/frames.h"

namespace {

// The cases an entry can trip on: plain contents, an empty file, and a name beyond ASCII. That
// last name is 12 UTF-16 units long, as U+1F600 takes a surrogate pair. Its contents start with a
// zero byte, so the length 4 must be given or the string would be empty.
const std::vector<format::Record> kRecords = {
    {u"app.exe", "MZ-not-really"},
    {u"d\\empty.txt", ""},
    {u"d\\\u00e9t\u00e9\\\U0001F600.bin", std::string("\0\1\2\3", 4)},
};

// Reduces each record to what a table keeps of it: name, content size and checksum, in the same
// order. The contents themselves stay behind.
std::vector<format::TableRecord> tableOf(const std::vector<format::Record>& records) {
  std::vector<format::TableRecord> out;
  for (const format::Record& r : records) {
    out.push_back({r.name, r.contents.size(), format::checksumOf(r.contents.data(), r.contents.size())});
  }
  return out;
}

// The pointer is borrowed from `s` and holds only while that string lives unchanged.
const unsigned char* bytes(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }

format::Code read(const std::string& table, format::RecordTable* out = nullptr) {
  format::RecordTable ignored;
  return format::readRecordTable(bytes(table), table.size(), out != nullptr ? out : &ignored);
}

// Payload offsets of the fixed fields (after the 8-byte skippable header).
constexpr std::size_t kVersionAt = 12, kFlagsAt = 14, kCountAt = 24;

void putLe(std::string& s, std::size_t at, std::uint64_t value, int width) {
  le::writeN(reinterpret_cast<unsigned char*>(&s[at]), value, static_cast<std::size_t>(width));
}

// Gives a changed table its payload size and checksum again, as a writer
// that means it would.
std::string resealed(std::string table) {
  putLe(table, 4, table.size() - format::kSkippableHeaderBytes, 4);
  format::setTableFrameBytes(&table[0], table.size(), le::read64(bytes(table) + 16));
  return table;
}

TEST(RecordTable, ReadsBackWhatWasWrittenAsTheArchivesOwnRecordHeaders) {
  for (const bool ends : {false, true}) {
    const std::string table = format::encodeRecordTable(tableOf(kRecords), 12345, ends);
    format::RecordTable t;
    ASSERT_EQ(read(table, &t), format::kOk);
    EXPECT_EQ(t.frameBytes, table.size());
    EXPECT_EQ(t.dataFrameBytes, 12345u);
    EXPECT_EQ(t.count, kRecords.size());
    EXPECT_EQ(t.endsArchive, ends);
    // The entries are the records' headers byte for byte, and the decoded
    // size the frame must have is that of the archive of these records.
    std::string headers;
    for (const format::TableRecord& r : tableOf(kRecords)) {
      format::appendRecordHeader(headers, r.name, r.size, r.storedChecksum);
    }
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(t.entries), t.entriesBytes), headers);
    const std::string archive = format::buildArchive(kRecords);
    EXPECT_EQ(t.archiveBytes, ends ? archive.size() : archive.size() - 2);

    std::uint64_t offset = 0;
    for (const format::TableRecord& r : tableOf(kRecords)) {
      char16_t name[format::kNameUnits];
      format::TableEntry entry;
      format::readTableEntry(t, &offset, name, &entry);
      EXPECT_EQ(std::u16string(name, entry.nameUnits), r.name);
      EXPECT_EQ(name[entry.nameUnits], 0);
      EXPECT_EQ(entry.size, r.size);
      EXPECT_EQ(entry.storedChecksum, r.storedChecksum);
    }
    EXPECT_EQ(offset, t.entriesBytes);
  }
}

TEST(RecordTable, NoCutAndNoChangedBitReadsAsSound) {
  const std::string table = format::encodeRecordTable(tableOf(kRecords), 999, true);
  ASSERT_EQ(read(table), format::kOk);
  for (std::size_t cut = 0; cut < table.size(); ++cut) {
    EXPECT_EQ(read(table.substr(0, cut)), cut < 4 ? format::kTableNone : format::kTableCut) << cut;
  }
  for (std::size_t at = 0; at < table.size(); ++at) {
    for (int bit = 0; bit < 8; ++bit) {
      std::string changed = table;
      changed[at] = static_cast<char>(changed[at] ^ (1 << bit));
      EXPECT_NE(read(changed), format::kOk) << "byte " << at << " bit " << bit;
    }
  }
  // Bytes after the table are not its business.
  EXPECT_EQ(read(table + "more frames"), format::kOk);
}

TEST(RecordTable, SealedButMalformedTablesAreRefusedForTheirFault) {
  const std::string good = format::encodeRecordTable(tableOf(kRecords), 7, false);
  const std::string none = format::encodeRecordTable({}, 7, true);
  auto withField = [](std::string t, std::size_t at, std::uint64_t value, int width) {
    putLe(t, at, value, width);
    return resealed(t);
  };
  // An entry of a name, size and checksum, inserted before the checksum.
  auto withEntries = [](const std::string& t, std::uint32_t count, const std::string& entries) {
    std::string out = t.substr(0, t.size() - format::kTableChecksumBytes) + entries + "CRC!";
    putLe(out, kCountAt, count, 4);
    return resealed(out);
  };
  std::string nameOf1024Units;
  for (int i = 0; i < 1024; ++i) nameOf1024Units += std::string("a\0", 2);
  std::string hugeSizes;
  format::appendRecordHeader(hugeSizes, u"a", ~0ull - 20, 1);
  format::appendRecordHeader(hugeSizes, u"b", 1000, 1);
  std::string manyEntries;
  for (std::size_t i = 0; i <= format::kMaxTableRecords; ++i) format::appendRecordHeader(manyEntries, u"f", 0, 1);
  std::string foreign;
  le::append32(foreign, format::kTableFrameMagic);
  le::append32(foreign, 8);
  foreign += "ORTAdata";
  std::string otherMagic = good;
  putLe(otherMagic, 0, 0x184D2A50u, 4);
  std::string tooShort;
  le::append32(tooShort, format::kTableFrameMagic);
  le::append32(tooShort, 8);
  tooShort += std::string("ORTB\1\0\0\0", 8);

  const struct {
    const char* what;
    std::string table;
    format::Code expected;
  } cases[] = {
      {"another program's frame with the table's skippable magic", foreign, format::kTableNone},
      {"another skippable magic", otherMagic, format::kTableNone},
      {"a payload too short for the fixed fields", tooShort, format::kTableBadLayout},
      {"version 3", withField(good, kVersionAt, 3, 2), format::kTableBadVersion},
      {"a piece's version over entries of whole records", withField(good, kVersionAt, 2, 2), format::kTableBadLayout},
      {"an unknown flag", withField(good, kFlagsAt, 2, 2), format::kTableBadVersion},
      {"a count above the entries", withField(good, kCountAt, kRecords.size() + 1, 4), format::kTableBadLayout},
      {"a count below the entries", withField(good, kCountAt, kRecords.size() - 1, 4), format::kTableBadLayout},
      {"an empty name", withEntries(none, 1, std::string("\0\0", 2) + std::string(12, '\0')), format::kTableBadLayout},
      {"a name with no end within 1024 units", withEntries(none, 1, nameOf1024Units + std::string(14, '\0')),
       format::kTableBadLayout},
      {"an entry cut inside its fields", withEntries(none, 1, std::string("a\0\0\0", 4) + std::string(11, '\0')),
       format::kTableBadLayout},
      {"sizes that pass 2^64 together", withEntries(none, 2, hugeSizes), format::kTableBadLayout},
      {"one record more than a reader keeps",
       withEntries(none, static_cast<std::uint32_t>(format::kMaxTableRecords + 1), manyEntries),
       format::kTableBadLayout},
  };
  for (const auto& c : cases) EXPECT_EQ(read(c.table), c.expected) << c.what;

  // The largest table a reader keeps is sound.
  std::string most = manyEntries.substr(0, manyEntries.size() - 16);
  format::RecordTable t;
  EXPECT_EQ(read(withEntries(none, format::kMaxTableRecords, most), &t), format::kOk);
  EXPECT_EQ(t.archiveBytes, 2 + format::kMaxTableRecords * 16);
}

TEST(RecordTable, TheDataFrameIsCheckedWithoutDecodingIt) {
  const std::string archive = format::buildArchive(kRecords);
  const std::string frame = frames::compressed(archive);
  const std::string checksummed = frames::compressed(archive, true);
  const std::string next = frames::compressed("another frame");
  // `following` is the end of attached data with this much before it.
  constexpr std::uint64_t kBefore = 100;
  auto trailer = [&](std::size_t frameBytes) {
    std::string t(6, '\0');
    le::append64(t, kBefore + frameBytes + format::kTrailerBytes - format::kTrailerCountBytes);
    return t;
  };
  const struct {
    const char* what;
    std::string following;
    std::uint64_t statedBytes;
    bool ends;
    format::Code quickly;  // from the frame header and what follows
    format::Code wholly;   // and the block headers
  } cases[] = {
      {"the frame, then another", frame + next, frame.size(), true, format::kOk, format::kOk},
      {"the frame, then a skippable frame", frame + frames::skippableFrame("x"), frame.size(), true, format::kOk,
       format::kOk},
      {"the frame, then the trailer", frame + trailer(frame.size()), frame.size(), true, format::kOk, format::kOk},
      {"the frame, then nothing", frame, frame.size(), true, format::kOk, format::kOk},
      {"with the frame's checksum", checksummed + next, checksummed.size(), true, format::kOk, format::kOk},
      {"a stated size one short", frame + next, frame.size() - 1, true, format::kTableFrameSizeWrong,
       format::kTableFrameSizeWrong},
      {"a stated size one long", frame + next, frame.size() + 1, true, format::kTableFrameSizeWrong,
       format::kTableFrameSizeWrong},
      {"a trailer that counts other bytes", frame + trailer(frame.size() + 1), frame.size(), true,
       format::kTableFrameSizeWrong, format::kTableFrameSizeWrong},
      {"bytes that are no frame after it", frame + "junk", frame.size(), true, format::kTableFrameSizeWrong,
       format::kTableFrameSizeWrong},
      {"a stated size that takes in the next frame too", frame + next, frame.size() + next.size(), true, format::kOk,
       format::kTableFrameSizeWrong},
      {"a frame cut short", frame.substr(0, frame.size() - 1), frame.size(), true, format::kTableFrameSizeWrong,
       format::kTableFrameSizeWrong},
      {"a table that leaves out the end record", frame, frame.size(), false, format::kTableFrameContentWrong,
       format::kTableFrameContentWrong},
      {"a frame that declares no content size", frames::rawFrame(archive), frames::rawFrame(archive).size(), true,
       format::kTableFrameContentWrong, format::kTableFrameContentWrong},
      {"a skippable frame instead", frames::skippableFrame("x"), 9, true, format::kTableFrameMissing,
       format::kTableFrameMissing},
      {"nothing", "", 0, true, format::kTableFrameMissing, format::kTableFrameMissing},
  };
  for (const auto& c : cases) {
    const std::string table = format::encodeRecordTable(tableOf(kRecords), c.statedBytes, c.ends);
    format::RecordTable t;
    ASSERT_EQ(read(table, &t), format::kOk) << c.what;
    const std::uint64_t attachedBytes = kBefore + c.following.size();
    EXPECT_EQ(format::checkTableFrameQuickly(t, bytes(c.following), c.following.size(), attachedBytes), c.quickly)
        << c.what;
    EXPECT_EQ(format::checkTableFrame(t, bytes(c.following), c.following.size(), attachedBytes), c.wholly) << c.what;
  }
}

}  // namespace
