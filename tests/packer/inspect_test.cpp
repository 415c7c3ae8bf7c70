// list, verify and extract on launchers made by other writers of the
// format and on damaged ones: each damage is found, named, and makes the
// command fail; extract writes nothing at all from a damaged launcher.
#include <gtest/gtest.h>

#include <algorithm>

#include "bytes/little_endian.h"
#include "format/attached_format.h"
#include "format/hand_made_archive.h"
#include "format/record_writer.h"
#include "format/dir_index.h"
#include "format/record_table.h"
#include "tests/packer/packer_harness.h"
#include "tests/support/fixtures.h"
#include "tests/support/process.h"

using namespace testsupport;
using namespace packertest;

namespace {

// The tests build an archive from a few records, compress it into frames, wrap these as attached
// data and have makeLauncher put the result into a launcher. They then run the packer's commands
// on that launcher and judge them by exit code, messages and the files left on disk. One test uses
// an unusual but valid build of the data, another goes through the table that damages() makes, and
// the last uses files with nothing to inspect.
std::vector<format::Record> records() {
  std::string bin;
  for (int i = 0; i < 100000; ++i) bin.push_back(static_cast<char>(i * 31 % 251));
  // The order matters: messages count records from 1 in this order, so data\a.txt is "record 2",
  // and an end record missing after these three is reported as record 4.
  return {{u"app.exe", probeBytes()}, {u"data\\a.txt", "hello"}, {u"b.bin", bin}};
}

std::string frames(const std::string& archive, std::uint64_t frameBytes = 0) {
  format::CompressOptions o;
  o.level = 3;
  o.frameBytes = frameBytes;
  std::string out, error;
  EXPECT_TRUE(format::compressArchive(archive, o, &out, &error)) << error;
  return out;
}

// A frame as a plain streaming writer makes it: no content size in its
// header (nothing was announced), a content checksum at its end.
std::string streamedFrame(const std::string& data) {
  ZSTD_CCtx* c = ZSTD_createCCtx();
  ZSTD_CCtx_setParameter(c, ZSTD_c_checksumFlag, 1);
  std::string out(ZSTD_compressBound(data.size()) + 64, '\0');
  ZSTD_outBuffer o = {&out[0], out.size(), 0};
  ZSTD_inBuffer in = {data.data(), 0, 0};
  for (std::size_t at = 0; at < data.size(); at += 1000) {
    in.size = std::min(data.size(), at + 1000);
    ZSTD_compressStream2(c, &o, &in, ZSTD_e_continue);
  }
  while (ZSTD_compressStream2(c, &o, &in, ZSTD_e_end) != 0) {}
  ZSTD_freeCCtx(c);
  out.resize(o.pos);
  return out;
}

TEST(Inspect, ALauncherOfAnotherWriterListsVerifiesAndExtracts) {
  // A skippable frame first, frames that split the archive inside a name,
  // frames without content sizes but with checksums: whatever the format allows.
  const std::vector<format::Record> files = records();
  const std::string archive = format::buildArchive(files);
  const std::size_t split = 2 * 8 + 12 + files[0].contents.size() + 7;  // inside "data\a.txt"
  std::string skippable;
  le::append32(skippable, 0x184D2A5Au);
  le::append32(skippable, 5);
  skippable += "notes";
  const std::string attached = format::wrapAttachedData(
      skippable + streamedFrame(archive.substr(0, split)) + frames(archive.substr(split), 4096), true);
  const std::wstring dir = freshDir(L"inspect-other");
  const std::wstring exe = makeLauncher(dir, L"other.exe", attached);

  RunResult r = runPacker({L"list", exe});
  ASSERT_EQ(r.exitCode, 0u) << r.err;
  for (const format::Record& f : files) {
    EXPECT_NE(r.out.find(format::utf8FromUtf16(f.name) + "\n"), std::string::npos) << r.out;
  }
  std::uint64_t contentBytes = 0;
  for (const format::Record& f : files) contentBytes += f.contents.size();
  EXPECT_NE(r.out.find("3 files, " + std::to_string(contentBytes) + " bytes"), std::string::npos) << r.out;
  r = runPacker({L"verify", exe});
  EXPECT_EQ(r.exitCode, 0u) << r.err;
  r = runPacker({L"extract", exe, dir + L"\\out"});
  ASSERT_EQ(r.exitCode, 0u) << r.err;
  const std::vector<format::Record> tree = readTree(dir + L"\\out");
  ASSERT_EQ(tree.size(), 3u);
  EXPECT_EQ(tree[0].name, u"app.exe");
  EXPECT_EQ(tree[0].contents, files[0].contents);
  EXPECT_EQ(tree[1].name, u"b.bin");
  EXPECT_EQ(tree[1].contents, files[2].contents);
  EXPECT_EQ(tree[2].name, u"data\\a.txt");
}

struct Damage {
  const char* what;
  std::string attached;
  // False where the names and sizes can still be read to the end, so that list succeeds although
  // verify and extract fail.
  bool listFails;
  // Part of the error expected from verify and extract for each damage, and from list only when
  // `listFails` is set.
  std::string says;
};

std::vector<Damage> damages() {
  const std::vector<format::Record> files = records();
  const std::string archive = format::buildArchive(files);
  const std::string whole = frames(archive);

  std::string flipped = archive;
  flipped[flipped.find("hello")] = 'j';
  std::string badName = format::buildArchive({files[0], {u"..\\evil.txt", "evil"}});

  const std::uint32_t helloCrc = format::checksumOf("hello", 5);
  const std::uint32_t jelloCrc = format::checksumOf("jello", 5);
  char crcs[64];
  std::snprintf(crcs, sizeof crcs, "the contents have the CRC-32 %08x, the record says %08x", jelloCrc, helloCrc);
  // Groups: one record table at byte 3, ahead of the one frame; each damage
  // below leaves the frame whole and makes the table disagree with it (all
  // but the first with the table's own checksum set right again).
  format::CompressOptions grouped;
  grouped.level = 3;
  std::string tabled, error;
  EXPECT_TRUE(format::buildAttachedData(files, grouped, &tabled, &error)) << error;
  format::RecordTable table;
  EXPECT_EQ(
      format::readRecordTable(reinterpret_cast<const unsigned char*>(tabled.data()) + 3, tabled.size() - 3, &table),
      format::kOk);
  const std::size_t tableBytes = static_cast<std::size_t>(table.frameBytes);
  auto resealed = [&](std::string attached, std::uint64_t frameBytes) {
    format::setTableFrameBytes(&attached[3], tableBytes, frameBytes);
    return attached;
  };
  std::string tableChecksum = tabled;
  tableChecksum[3 + tableBytes - 1] ^= 0x01;
  std::string tableName = tabled;
  tableName[tableName.find(std::string("a\0p\0p\0", 6), 3)] = 'A';
  std::string tableCrc = tabled;
  const std::string textName("a\0.\0t\0x\0t\0\0\0", 12);
  tableCrc[tableCrc.find(textName, 3) + textName.size() + format::kSizeBytes] ^= 0x01;
  const std::string table1 = "record table 1 (at byte 3): ";
  return {
      {"a record table whose own checksum fails", tableChecksum, false,
       table1 + "the record table's checksum does not match"},
      {"a record table that states another frame size", resealed(tabled, table.dataFrameBytes + 1), false,
       table1 + "the data frame's compressed size differs from its record table's"},
      {"a record table that names another file", resealed(tableName, table.dataFrameBytes), false,
       table1 + "the table lists 'App.exe'"},
      {"a record table with another stored checksum", resealed(tableCrc, table.dataFrameBytes), false,
       table1 + "the table lists 'data\\a.txt' (5 bytes, CRC-32 " + ([&] {
         char hex[16];
         std::snprintf(hex, sizeof hex, "%08x", helloCrc ^ 1);
         return std::string(hex);
       })() +
           ") where its frame holds 'data\\a.txt'"},
      {"a frame cut short", format::wrapAttachedData(whole.substr(0, whole.size() / 2), false), true,
       "the compressed data is cut short inside a frame"},
      {"a flipped byte in a record", format::wrapAttachedData(frames(flipped), true), false,
       std::string("record 2 (data\\a.txt): ") + crcs},
      {"no end record", format::wrapAttachedData(frames(archive.substr(0, archive.size() - 2)), false), true,
       "record 4 (or the end record): the compressed data ends before the archive's end record"},
      {"no end record, then the trailer", format::wrapAttachedData(frames(archive.substr(0, archive.size() - 2)), true),
       true, "record 4 (or the end record): the compressed data cannot be decoded (zstd: "},
      {"a name that leaves the folder", format::wrapAttachedData(frames(badName), true), false,
       "record 2 (..\\evil.txt): the name has a '..' component"},
      {"a frame that is no zstd frame", "VOQ" + std::string(1, static_cast<char>(whole[0] ^ 1)) + whole.substr(1), true,
       "record 1 (or the end record): the compressed data cannot be decoded (zstd: Unknown frame descriptor)"},
      {"a wrong header", "VOX" + whole, true, "the attached data does not start with the header \"VOQ\""},
      {"nothing after the header", "VOQ", true, "there is no compressed data after the header"},
  };
}

TEST(Inspect, DamagedLaunchersAreFoundOutAndNothingIsExtracted) {
  for (const Damage& d : damages()) {
    SCOPED_TRACE(d.what);
    const std::wstring dir = freshDir(L"inspect-damaged");
    const std::wstring exe = makeLauncher(dir, L"damaged.exe", d.attached);

    RunResult r = runPacker({L"list", exe});
    EXPECT_EQ(r.exitCode, d.listFails ? 1u : 0u) << r.err;
    if (d.listFails) {
      EXPECT_NE(r.err.find(d.says), std::string::npos) << r.err;
    }

    r = runPacker({L"verify", exe});
    EXPECT_EQ(r.exitCode, 1u);
    // rfind with position 0 matches only at the very start, so the message must open with the
    // program's name and the launcher's path.
    EXPECT_EQ(r.err.rfind("ormix-onefile: error: '" + narrow(exe) + "': ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(d.says), std::string::npos) << r.err;

    r = runPacker({L"extract", exe, dir + L"\\out"});
    EXPECT_EQ(r.exitCode, 1u);
    EXPECT_NE(r.err.find(d.says), std::string::npos) << r.err;
    // Not even an empty "out" folder may be left beside the launcher.
    EXPECT_EQ(entriesOf(dir), std::vector<std::wstring>{L"damaged.exe"});
    removeTree(dir);
  }
}

TEST(Inspect, AnExeWithoutAttachedDataIsNamedAsSuch) {
  for (const wchar_t* command : {L"list", L"verify"}) {
    const RunResult r = runPacker({command, probePath()});
    EXPECT_EQ(r.exitCode, 1u);
    EXPECT_NE(r.err.find("holds no attached data (no RT_RCDATA resource 27)"), std::string::npos) << r.err;
  }
  // A path with no file behind it fails earlier, when the file is loaded, and must not be reported
  // as an exe without attached data.
  const RunResult r = runPacker({L"list", binDir() + L"\\nothere.exe"});
  EXPECT_EQ(r.exitCode, 1u);
  EXPECT_NE(r.err.find("cannot load"), std::string::npos) << r.err;
}

}  // namespace

// `index` prints the index a launcher keeps in its extraction folder, given
// the folder or the file: its header, each record's size, checksum, stamp
// (times in UTC, "-" where not known) and name; one that is no sound index
// fails with why, and a launcher packed without identities says in `list`
// that it keeps none.
TEST(Inspect, IndexPrintsAnExtractionFoldersIndexAndRefusesADamagedOne) {
  const std::wstring dir = freshDir(L"inspect-index");
  format::IndexHeader h;
  h.complete = true;
  h.application[0] = 0xab;
  h.archive[15] = 0xcd;
  h.version[0] = u'v';
  h.versionUnits = 1;
  format::IndexRecord app{u"app.exe", {}};
  app.entry.size = 1234;
  app.entry.storedChecksum = 0x89abcdef;
  app.entry.stamp = {132539328000000000ull + 12345678, 132539328000000000ull, 0xa74538};  // 2021-01-01
  format::IndexRecord unstamped{u"d\\\u00e9.txt", {}};
  unstamped.entry.storedChecksum = 1;
  const std::string index = format::encodeIndex(h, {app, unstamped});
  ASSERT_TRUE(writeFile(dir + L"\\" + std::wstring(format::kIndexName, format::kIndexName + 12), index));
  const std::string want =
      "index: complete\n"
      "application: ab000000000000000000000000000000\n"
      "archive: 000000000000000000000000000000cd\n"
      "version: v\n"
      "        size  crc-32    last write (UTC)             change (UTC)                 file id           name\n"
      "        1234  89abcdef  2021-01-01 00:00:01.2345678  2021-01-01 00:00:00.0000000  0000000000a74538  app.exe\n"
      "           0  00000001  -                            -                            ----------------  "
      "d\\\xc3\xa9.txt\n"
      "2 files\n";
  for (const std::wstring& given : {dir, dir + L"\\.ormix-index"}) {
    const RunResult r = runPacker({L"index", given});
    EXPECT_EQ(r.exitCode, 0u) << r.err;
    EXPECT_EQ(r.out, want);
  }
  std::string damaged = index;
  damaged[20] ^= 1;
  ASSERT_TRUE(writeFile(dir + L"\\damaged", damaged));
  RunResult r = runPacker({L"index", dir + L"\\damaged"});
  EXPECT_EQ(r.exitCode, 1u);
  EXPECT_EQ(r.err, "ormix-onefile: error: '" + narrow(dir) + "\\damaged' is an index whose checksum fails\n");
  r = runPacker({L"index", dir + L"\\none"});
  EXPECT_EQ(r.exitCode, 1u);
  EXPECT_NE(r.err.find("cannot read the index '" + narrow(dir) + "\\none'"), std::string::npos) << r.err;

  const std::wstring launcher = makeLauncherFromRecords(dir, L"plain.exe", records());
  r = runPacker({L"list", launcher});
  EXPECT_NE(r.out.find("\nindex: reuse check content; no identity recorded, so the launcher keeps no index\n"),
            std::string::npos)
      << r.out;
  removeTree(dir);
}
