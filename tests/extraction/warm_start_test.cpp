// Warm starts over record tables, by the real launcher under Wine. Whether a
// frame was decoded shows from outside: a frame whose content checksum is
// damaged ends any decoding of it with the decode message, so a start that
// succeeds over such a frame has stepped over it. The launchers extract into
// "out" beside themselves, so two launchers in one folder share a tree.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <windows.h>

#include "bytes/little_endian.h"
#include "format/attached_format.h"
#include "format/frame_walk.h"
#include "format/record_table.h"
#include "tests/extraction/launcher_runs.h"
#include "tests/support/fixtures.h"
#include "tests/support/process.h"

using namespace testsupport;
using namespace extractiontest;

namespace {

// Small groups, so that a few files of tens of KiB make several frames.
constexpr std::uint64_t kGroupBytes = 48 << 10;

// The probe in pieces (it is larger than a group), then two groups of two
// files and an empty one, then one on its own.
std::vector<format::Record> records() {
  return {
      {u"probe.exe", probeBytes()},
      {u"a\\one.bin", bytes(20000, 1)},
      {u"a\\two.bin", bytes(20000, 2)},
      {u"b\\three.bin", bytes(30000, 3)},
      {u"b\\empty.txt", ""},
      {u"b\\four.bin", bytes(10000, 4)},
      {u"c\\five.bin", bytes(40000, 5)},
  };
}

std::string attachedOf(const std::vector<format::Record>& records, std::uint64_t groupBytes) {
  format::CompressOptions options;
  options.level = 3;
  options.groupBytes = groupBytes;
  options.checksum = true;
  std::string attached, error;
  EXPECT_TRUE(format::buildAttachedData(records, options, &attached, &error)) << error;
  return attached;
}

// Where the tables and data frames lie in attached data.
struct Frame {
  std::size_t tableAt = 0;  // 0: no table ahead of this frame
  std::size_t at = 0;
  std::size_t bytes = 0;
  std::vector<std::u16string> names;  // of its table
};

std::vector<Frame> framesOf(const std::string& attached) {
  std::vector<Frame> frames;
  const unsigned char* base = reinterpret_cast<const unsigned char*>(attached.data());
  std::size_t tableAt = 0;
  std::vector<std::u16string> names;
  format::FrameWalk walk = format::walkFrames(base, attached.size(), format::kHeaderBytes);
  while (format::nextFrame(walk)) {  // up to the trailer
    const std::size_t at = walk.at, n = walk.bytes;
    format::RecordTable table;
    if (format::readRecordTable(base + at, attached.size() - at, &table) == format::kOk) {
      tableAt = at;
      names.clear();
      std::uint64_t offset = 0;
      for (std::uint32_t i = 0; i < table.count; ++i) {
        char16_t name[format::kNameUnits];
        format::TableEntry entry;
        format::readTableEntry(table, &offset, name, &entry);
        names.emplace_back(name, entry.nameUnits);
      }
    } else if (le::read32(base + at) == format::kDataFrameMagic) {
      frames.push_back({tableAt, at, n, names});
      tableAt = 0;
      names.clear();
    }
  }
  return frames;
}

// Damages a frame's content checksum (its last 4 bytes): its headers still
// hold, but decoding it fails at its end.
void damageChecksum(std::string& attached, const Frame& frame) {
  attached[frame.at + frame.bytes - 1] = static_cast<char>(attached[frame.at + frame.bytes - 1] ^ 0x5A);
}

// A folder whose "out" holds the extracted tree of `records`, every file's
// last-write time set to kOldStamp.
std::wstring warmTree(const std::wstring& tag, const std::vector<format::Record>& records) {
  const std::wstring dir = freshDir(tag);
  const std::wstring first = makeLauncher(dir, L"first.exe", attachedOf(records, kGroupBytes), besideStub());
  EXPECT_EQ(runLauncher(first).exitCode, kProbeExit);
  for (const format::Record& r : records) setLastWriteTime(dir + L"\\out\\" + wide(r.name), kOldStamp);
  return dir;
}

// The names whose files were written since warmTree, and that the tree is
// byte for byte the records.
std::vector<std::u16string> rewritten(const std::wstring& dir, const std::vector<format::Record>& records) {
  std::vector<std::u16string> names;
  for (const format::Record& r : records) {
    const std::wstring path = dir + L"\\out\\" + wide(r.name);
    EXPECT_EQ(readFile(path), r.contents) << format::utf8FromUtf16(r.name);
    if (lastWriteTime(path) != kOldStamp) names.push_back(r.name);
  }
  return names;
}

const std::string kDecodeFailed = "Error, couldn't decode attached data.\n";

}  // namespace

TEST(WarmStart, TheFixtureHasTheGroupsItNeeds) {
  const std::vector<Frame> frames = framesOf(attachedOf(records(), kGroupBytes));
  const std::size_t pieces = (probeBytes().size() + kGroupBytes - 1) / kGroupBytes;
  ASSERT_GT(pieces, 1u);
  ASSERT_EQ(frames.size(), pieces + 3);
  for (std::size_t i = 0; i < pieces; ++i) EXPECT_EQ(frames[i].names, std::vector<std::u16string>({u"probe.exe"}));
  EXPECT_EQ(frames[pieces + 1].names, std::vector<std::u16string>({u"b\\three.bin", u"b\\empty.txt", u"b\\four.bin"}));
  for (const Frame& f : frames) EXPECT_NE(f.tableAt, 0u);
}

TEST(WarmStart, AnUnchangedTreeIsNeitherWrittenNorDecoded) {
  const std::vector<format::Record> recs = records();
  const std::wstring dir = warmTree(L"warm-unchanged", recs);
  std::string damaged = attachedOf(recs, kGroupBytes);
  for (const Frame& f : framesOf(damaged)) damageChecksum(damaged, f);
  const std::wstring launcher = makeLauncher(dir, L"damaged.exe", damaged, besideStub());

  const RunResult warm = runLauncher(launcher);
  EXPECT_EQ(warm.exitCode, kProbeExit) << warm.out << warm.err;
  EXPECT_EQ(warm.out + warm.err, "");
  EXPECT_EQ(rewritten(dir, recs), std::vector<std::u16string>());

  // The damage is real: the same launcher over an empty tree must decode.
  const std::wstring cold = freshDir(L"warm-unchanged-cold");
  const RunResult r = runLauncher(makeLauncher(cold, L"damaged.exe", damaged, besideStub()));
  EXPECT_EQ(r.exitCode, 2u);
  EXPECT_EQ(r.out, textMode(kDecodeFailed));
  removeTree(cold);
  removeTree(dir);
}

TEST(WarmStart, AChangedFileIsRewrittenFromItsGroupAlone) {
  const std::vector<format::Record> recs = records();
  for (const std::size_t changed : {std::size_t{0}, std::size_t{5}}) {  // the program; a group's last file
    SCOPED_TRACE(format::utf8FromUtf16(recs[changed].name));
    const std::wstring dir = warmTree(L"warm-changed", recs);
    std::string attached = attachedOf(recs, kGroupBytes);
    for (const Frame& f : framesOf(attached)) {
      if (std::find(f.names.begin(), f.names.end(), recs[changed].name) == f.names.end()) {
        damageChecksum(attached, f);
      }
    }
    std::string contents = recs[changed].contents;
    contents[contents.size() / 2] ^= 0x01;
    ASSERT_TRUE(writeFile(dir + L"\\out\\" + wide(recs[changed].name), contents));

    const RunResult r = runLauncher(makeLauncher(dir, L"changed.exe", attached, besideStub()));
    EXPECT_EQ(r.exitCode, kProbeExit) << r.out << r.err;
    EXPECT_EQ(rewritten(dir, recs), std::vector<std::u16string>({recs[changed].name}));
    removeTree(dir);
  }
}

TEST(WarmStart, ATableThatDoesNotHoldLeavesItsFrameToBeDecodedAsWithoutTables) {
  const std::vector<format::Record> recs = records();
  const std::string good = attachedOf(recs, kGroupBytes);
  const Frame middle = framesOf(good).end()[-2];  // b\three.bin, b\empty.txt, b\four.bin
  // Sets the table's stated frame size and its checksum anew after a change.
  auto resealed = [&](std::string attached, std::uint64_t frameBytes) {
    format::setTableFrameBytes(&attached[middle.tableAt], middle.at - middle.tableAt, frameBytes);
    return attached;
  };
  std::string badChecksum = good;
  badChecksum[middle.at - 6] ^= 0x01;  // in the last entry's stored checksum
  std::string wrongName = good;
  const std::size_t nameAt = wrongName.find(std::string("t\0h\0r\0e\0e\0", 10), middle.tableAt);
  ASSERT_LT(nameAt, middle.at);
  wrongName[nameAt + 4] = 'x';  // "thxee": not the same file in any case
  wrongName = resealed(wrongName, middle.bytes);
  const std::string solid = attachedOf(recs, 0);

  const struct {
    const char* what;
    std::string attached;
  } cases[] = {
      {"a table whose own checksum fails", badChecksum},
      {"a table that states another frame size", resealed(good, middle.bytes + 1)},
      {"a table that names another file", wrongName},
      {"no tables at all", solid},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::wstring dir = warmTree(L"warm-lying", recs);
    // As without tables: an intact frame is decoded and nothing is written...
    const RunResult intact = runLauncher(makeLauncher(dir, L"intact.exe", c.attached, besideStub()));
    EXPECT_EQ(intact.exitCode, kProbeExit) << intact.out << intact.err;
    EXPECT_EQ(rewritten(dir, recs), std::vector<std::u16string>());
    // ...and a damaged one ends the start with the decode message.
    std::string damaged = c.attached;
    const std::vector<Frame> frames = framesOf(damaged);
    damageChecksum(damaged, frames.size() == 1 ? frames[0] : frames.end()[-2]);
    const RunResult r = runLauncher(makeLauncher(dir, L"damaged.exe", damaged, besideStub()));
    EXPECT_EQ(r.exitCode, 2u);
    EXPECT_EQ(r.out, textMode(kDecodeFailed));
    removeTree(dir);
  }
}

// A group far larger than one decoded block (128 KiB): decoding
// that stops after its first file never reaches the frame's end, where zstd
// checks the frame's content checksum.
std::vector<format::Record> largeGroupRecords() {
  return {
      {u"probe.exe", probeBytes()},
      {u"g\\first.bin", bytes(20000, 11)},
      {u"g\\second.bin", bytes(300000, 12)},
      {u"g\\last.bin", bytes(300000, 13)},
  };
}
constexpr std::uint64_t kLargeGroupBytes = 4 << 20;  // every file in one group

// The frame that holds `name`.
Frame frameHolding(const std::string& attached, const std::u16string& name) {
  for (const Frame& f : framesOf(attached)) {
    if (std::find(f.names.begin(), f.names.end(), name) != f.names.end()) return f;
  }
  ADD_FAILURE() << "no frame holds " << format::utf8FromUtf16(name);
  return Frame();
}

// A folder whose "out" holds the tree of `records` as warmTree makes it, in
// groups of `groupBytes`.
std::wstring warmTreeOf(const std::wstring& tag, const std::vector<format::Record>& records, std::uint64_t groupBytes) {
  const std::wstring dir = freshDir(tag);
  const std::wstring first = makeLauncher(dir, L"first.exe", attachedOf(records, groupBytes), besideStub());
  EXPECT_EQ(runLauncher(first).exitCode, kProbeExit);
  for (const format::Record& r : records) setLastWriteTime(dir + L"\\out\\" + wide(r.name), kOldStamp);
  return dir;
}

TEST(WarmStart, AnUpdateDecodesAGroupOnlyUpToItsLastFileThatDiffers) {
  // The group's frame has its content checksum damaged: decoding that
  // reaches the frame's end fails, so a start that succeeds stopped after
  // the file it had to write.
  const std::vector<format::Record> recs = largeGroupRecords();
  const struct {
    std::size_t changed;
    bool reachesTheEnd;
  } cases[] = {{1, false}, {3, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(format::utf8FromUtf16(recs[c.changed].name));
    const std::wstring dir = warmTreeOf(L"warm-stop", recs, kLargeGroupBytes);
    std::string attached = attachedOf(recs, kLargeGroupBytes);
    damageChecksum(attached, frameHolding(attached, recs[c.changed].name));
    std::string contents = recs[c.changed].contents;
    contents[0] ^= 0x01;
    ASSERT_TRUE(writeFile(dir + L"\\out\\" + wide(recs[c.changed].name), contents));

    const RunResult r = runLauncher(makeLauncher(dir, L"update.exe", attached, besideStub()));
    if (c.reachesTheEnd) {
      EXPECT_EQ(r.exitCode, 2u);
      EXPECT_EQ(r.out, textMode(kDecodeFailed));
    } else {
      EXPECT_EQ(r.exitCode, kProbeExit) << r.out << r.err;
      EXPECT_EQ(rewritten(dir, recs), std::vector<std::u16string>({recs[c.changed].name}));
    }
    removeTree(dir);
  }
}

TEST(WarmStart, AnUpdateRewritesExactlyTheFilesThatDifferWhereverTheyLieInTheirGroup) {
  // One group of a dozen files, of which some differ on disk: the first (the
  // main program), ones scattered through the middle, the last. On two
  // processors the table's files are checked from both ends at once and the
  // ones between beside the decoding; on one, in order. Either way exactly
  // the files that differ are written, the others keep their time, and a
  // start whose last differing file lies before the group's end stops there
  // (the frame's content checksum is damaged: decoding to the end fails).
  std::vector<format::Record> recs = {{u"probe.exe", probeBytes()}};
  for (int i = 1; i <= 12; ++i) {
    recs.push_back({u"g\\f" + std::u16string(1, static_cast<char16_t>(u'a' + i)) + u".bin",
                    bytes(10000 + 7000 * i, static_cast<unsigned char>(40 + i))});
  }
  const std::vector<std::vector<std::size_t>> cases = {{0}, {0, 6}, {2, 4, 7, 9}, {1, 12}, {5}};
  DWORD_PTR own = 0, system = 0;
  ASSERT_TRUE(GetProcessAffinityMask(GetCurrentProcess(), &own, &system));
  for (const DWORD_PTR mask : {own, DWORD_PTR{1}}) {
    SCOPED_TRACE(mask == 1 ? "one processor" : "every processor");
    ASSERT_TRUE(SetProcessAffinityMask(GetCurrentProcess(), mask));
    for (const std::vector<std::size_t>& changed : cases) {
      SCOPED_TRACE("first changed " + std::to_string(changed.front()) + ", " + std::to_string(changed.size()) +
                   " in all");
      const bool reachesTheEnd = changed.back() == recs.size() - 1;
      const std::wstring dir = warmTreeOf(L"warm-scattered", recs, kLargeGroupBytes);
      std::string attached = attachedOf(recs, kLargeGroupBytes);
      if (!reachesTheEnd) damageChecksum(attached, frameHolding(attached, recs[1].name));
      std::vector<std::u16string> expected;
      for (const std::size_t i : changed) {
        std::string contents = recs[i].contents;
        contents[contents.size() / 2] ^= 0x01;
        ASSERT_TRUE(writeFile(dir + L"\\out\\" + wide(recs[i].name), contents));
        expected.push_back(recs[i].name);
      }
      const RunResult r = runLauncher(makeLauncher(dir, L"update.exe", attached, besideStub()));
      EXPECT_EQ(r.exitCode, kProbeExit) << r.out << r.err;
      EXPECT_EQ(rewritten(dir, recs), expected);
      removeTree(dir);
    }
  }
  SetProcessAffinityMask(GetCurrentProcess(), own);
}

TEST(WarmStart, ATableFoundLyingAboutAChecksumIsNotTrustedForTheFilesAfterIt) {
  // An older build's tree, and a newer launcher whose one group's table is
  // sound (its own checksum holds) but lists the older checksums of two of
  // the files that changed: one the decoding reads before its stop, one
  // after it (a file between them changed honestly, so the stop would come
  // right after it). The record read before the stop disagrees with its
  // entry, so nothing after it is taken from the table: the frame is decoded
  // to its end and the later file, whose older copy the table would pass,
  // is rewritten too.
  std::vector<format::Record> older = {{u"probe.exe", probeBytes()}};
  for (int i = 1; i <= 6; ++i) {
    older.push_back({u"g\\f" + std::u16string(1, static_cast<char16_t>(u'a' + i)) + u".bin",
                     bytes(10000 + 7000 * i, static_cast<unsigned char>(60 + i))});
  }
  const std::size_t liedBefore = 2, honest = 3, liedAfter = 5;
  std::vector<format::Record> newer = older;
  for (const std::size_t i : {liedBefore, honest, liedAfter}) newer[i].contents[newer[i].contents.size() / 2] ^= 0x01;
  std::string attached = attachedOf(newer, kLargeGroupBytes);
  const Frame group = frameHolding(attached, newer[1].name);
  format::RecordTable sound;
  ASSERT_EQ(format::readRecordTable(reinterpret_cast<const unsigned char*>(&attached[group.tableAt]),
                                    group.at - group.tableAt, &sound),
            format::kOk);
  std::vector<format::TableRecord> entries;
  for (std::size_t i = 0; i < newer.size(); ++i) {
    if (std::find(group.names.begin(), group.names.end(), newer[i].name) == group.names.end()) continue;
    const std::string& listed = i == liedBefore || i == liedAfter ? older[i].contents : newer[i].contents;
    entries.push_back(
        {newer[i].name, listed.size(), format::storedChecksum(format::checksumOf(listed.data(), listed.size()))});
  }
  ASSERT_EQ(entries.size(), group.names.size());
  const std::string lying = format::encodeRecordTable(entries, group.bytes, sound.endsArchive);
  ASSERT_EQ(lying.size(), group.at - group.tableAt);
  attached.replace(group.tableAt, lying.size(), lying);

  DWORD_PTR own = 0, system = 0;
  ASSERT_TRUE(GetProcessAffinityMask(GetCurrentProcess(), &own, &system));
  for (const DWORD_PTR mask : {own, DWORD_PTR{1}}) {
    SCOPED_TRACE(mask == 1 ? "one processor" : "every processor");
    ASSERT_TRUE(SetProcessAffinityMask(GetCurrentProcess(), mask));
    const std::wstring dir = warmTreeOf(L"warm-lying-checksum", older, kLargeGroupBytes);
    const RunResult r = runLauncher(makeLauncher(dir, L"newer.exe", attached, besideStub()));
    EXPECT_EQ(r.exitCode, kProbeExit) << r.out << r.err;
    EXPECT_EQ(rewritten(dir, newer),
              std::vector<std::u16string>({newer[liedBefore].name, newer[honest].name, newer[liedAfter].name}));
    removeTree(dir);
  }
  SetProcessAffinityMask(GetCurrentProcess(), own);
}

TEST(WarmStart, DamageInAWrittenFileOfAFrameDecodedInPartIsCaughtByItsChecksum) {
  // Level 3 stores bytes that don't repeat as they are: a byte changed in
  // g\first.bin's stored contents still decodes, and the frame's own
  // checksum is never reached, since decoding stops after that file.
  const std::vector<format::Record> recs = largeGroupRecords();
  const std::wstring dir = warmTreeOf(L"warm-damaged-part", recs, kLargeGroupBytes);
  std::string attached = attachedOf(recs, kLargeGroupBytes);
  const std::size_t at = attached.find(recs[1].contents.substr(15000, 64));
  ASSERT_NE(at, std::string::npos) << "g\\first.bin is not stored as it is";
  attached[at + 10] ^= 0x20;
  ASSERT_TRUE(writeFile(dir + L"\\out\\g\\first.bin", "changed"));

  const RunResult r = runLauncher(makeLauncher(dir, L"damaged.exe", attached, besideStub()));
  EXPECT_EQ(r.exitCode, 2u);
  EXPECT_EQ(r.out, textMode(kDecodeFailed));
  // The next start of a sound launcher repairs it.
  const RunResult repaired =
      runLauncher(makeLauncher(dir, L"sound.exe", attachedOf(recs, kLargeGroupBytes), besideStub()));
  EXPECT_EQ(repaired.exitCode, kProbeExit) << repaired.out << repaired.err;
  EXPECT_EQ(rewritten(dir, recs), std::vector<std::u16string>({u"g\\first.bin"}));
  removeTree(dir);
}

TEST(WarmStart, AFileOfAnotherSizeNeverMatchesWhateverItsChecksum) {
  // Contents whose CRC-32 is 0, stored as 1, the empty file's own stored
  // checksum: an empty file left where they go (a start cut short between
  // creating the file and writing it) must not pass for them.
  const std::string zeroCrc = std::string("contents whose CRC-32 is 0: ") + "\xc4\xf4\xa8\x1b";
  ASSERT_EQ(format::checksumOf(zeroCrc.data(), zeroCrc.size()), format::checksumOf("", 0));
  const std::vector<format::Record> recs = {{u"probe.exe", probeBytes()}, {u"d\\zero.bin", zeroCrc}};
  for (const std::uint64_t groupBytes : {kGroupBytes, std::uint64_t{0}}) {  // with record tables, solid
    SCOPED_TRACE(groupBytes == 0 ? "solid" : "in groups");
    const std::wstring dir = warmTree(L"warm-size", recs);
    ASSERT_TRUE(writeFile(dir + L"\\out\\d\\zero.bin", ""));
    const RunResult r = runLauncher(makeLauncher(dir, L"again.exe", attachedOf(recs, groupBytes), besideStub()));
    EXPECT_EQ(r.exitCode, kProbeExit) << r.out << r.err;
    EXPECT_EQ(rewritten(dir, recs), std::vector<std::u16string>({u"d\\zero.bin"}));
    removeTree(dir);
  }
}

TEST(WarmStart, AMissingFolderCountsForTheFilesBelowItAlone) {
  // The check takes every file below a folder it found missing as missing
  // too. Folders whose names begin with the missing one's, and files in the
  // folder above it, are checked as ever and stay; the missing folder's
  // files and those of its subfolders are written. On every processor (the
  // table is checked from both ends) and on one (in order), in groups and
  // solid (the files checked one by one).
  const std::vector<format::Record> recs = {
      {u"probe.exe", probeBytes()},       {u"d\\one.bin", bytes(9000, 1)},
      {u"d\\e\\two.bin", bytes(9000, 2)}, {u"d\\e\\f\\three.bin", bytes(9000, 3)},
      {u"d2\\four.bin", bytes(9000, 4)},  {u"dd\\five.bin", bytes(9000, 5)},
      {u"d.bin", bytes(9000, 6)},         {u"d\\six.bin", bytes(9000, 7)},
      {u"z\\seven.bin", bytes(9000, 8)},
  };
  const std::vector<std::u16string> missing = {u"d\\one.bin", u"d\\e\\two.bin", u"d\\e\\f\\three.bin", u"d\\six.bin"};
  DWORD_PTR own = 0, system = 0;
  ASSERT_TRUE(GetProcessAffinityMask(GetCurrentProcess(), &own, &system));
  for (const DWORD_PTR mask : {own, DWORD_PTR{1}}) {
    SCOPED_TRACE(mask == 1 ? "one processor" : "every processor");
    ASSERT_TRUE(SetProcessAffinityMask(GetCurrentProcess(), mask));
    for (const std::uint64_t groupBytes : {kLargeGroupBytes, std::uint64_t{0}}) {
      SCOPED_TRACE(groupBytes == 0 ? "solid" : "in groups");
      const std::wstring dir = warmTreeOf(L"warm-missing-folder", recs, groupBytes);
      removeTree(dir + L"\\out\\d");
      const RunResult r = runLauncher(makeLauncher(dir, L"again.exe", attachedOf(recs, groupBytes), besideStub()));
      EXPECT_EQ(r.exitCode, kProbeExit) << r.out << r.err;
      EXPECT_EQ(rewritten(dir, recs), missing);
      removeTree(dir);
    }
  }
  SetProcessAffinityMask(GetCurrentProcess(), own);
}
