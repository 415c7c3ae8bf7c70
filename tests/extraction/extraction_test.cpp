// Extraction by the real launcher under Wine: the files it writes, the files
// it leaves alone on a later run, and how it ends when a file can't be
// written. Launchers extract into "out" beside themselves; the probe is the
// first record and ends with PROBE_EXIT, which shows that the child ran.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "format/attached_format.h"
#include "format/hand_made_archive.h"
#include "format/record_writer.h"
#include "format/record_cursor.h"
#include "tests/extraction/launcher_runs.h"
#include "tests/support/fixtures.h"
#include "tests/support/process.h"

using namespace testsupport;
using namespace extractiontest;

namespace {

// Sizes around the 32768-byte pieces in which contents move, down four
// directory levels.
std::vector<format::Record> treeRecords() {
  return {
      {u"probe.exe", probeBytes()},
      {u"empty.txt", ""},
      {u"one.bin", bytes(1, 1)},
      {u"l1\\below-chunk.bin", bytes(32767, 2)},
      {u"l1\\l2\\chunk.bin", bytes(32768, 3)},
      {u"l1\\l2\\l3\\above-chunk.bin", bytes(32769, 4)},
      {u"l1\\l2\\l3\\l4\\two-chunks.bin", bytes(65536, 5)},
      {u"l1\\l2\\l3\\l4\\large.bin", bytes((1u << 20) + 12345, 6)},
      {u"side\\note.txt", "beside the deep ones"},
  };
}

void expectTree(const std::wstring& dir, std::vector<format::Record> expected) {
  std::sort(expected.begin(), expected.end(),
            [](const format::Record& a, const format::Record& b) { return a.name < b.name; });
  const std::vector<format::Record> found = readTree(dir);
  ASSERT_EQ(found.size(), expected.size());
  for (std::size_t i = 0; i < found.size(); ++i) {
    SCOPED_TRACE(format::utf8FromUtf16(expected[i].name));
    EXPECT_TRUE(found[i].name == expected[i].name);
    EXPECT_EQ(found[i].contents.size(), expected[i].contents.size());
    EXPECT_TRUE(found[i].contents == expected[i].contents);
  }
}

// The system's text for `code`, as the launcher asks for it.
std::string systemText(DWORD code) {
  char* text = nullptr;
  FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr,
                 code, 1033, reinterpret_cast<char*>(&text), 0, nullptr);
  const std::string result = text != nullptr ? text : "(null)";
  LocalFree(text);
  return result;
}

std::string codeReport(const std::string& message, DWORD code) {
  return textMode(message + " ([Error " + std::to_string(static_cast<long>(code)) + "] " + systemText(code) + ")\n");
}

std::string openFailedReport(const std::wstring& path) {
  return textMode("Error, failed to open '" + narrow(path) + "' for writing.\n");
}

}  // namespace

TEST(Extraction, WritesAByteIdenticalTree) {
  const std::wstring dir = freshDir(L"extract-tree");
  const std::wstring launcher = makeLauncherFromRecords(dir, L"app.exe", treeRecords(), besideStub());
  const RunResult r = runLauncher(launcher);
  ASSERT_TRUE(r.started);
  EXPECT_EQ(r.exitCode, kProbeExit) << r.out << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  expectTree(dir + L"\\out", treeRecords());
  removeTree(dir);
}

TEST(Extraction, ALaterRunRewritesOnlyTheFilesThatDiffer) {
  const std::wstring dir = freshDir(L"extract-reuse");
  const std::wstring out = dir + L"\\out";
  const std::vector<format::Record> records = treeRecords();
  const std::wstring launcher = makeLauncherFromRecords(dir, L"app.exe", records, besideStub());
  ASSERT_EQ(runLauncher(launcher).exitCode, kProbeExit);

  for (const format::Record& r : records) setLastWriteTime(out + L"\\" + wide(r.name), kOldStamp);
  std::string changed = bytes(32768, 3);
  changed[20000] ^= 0x40;  // same size, one bit off
  ASSERT_TRUE(writeFile(out + L"\\l1\\l2\\chunk.bin", changed));
  ASSERT_TRUE(DeleteFileW((out + L"\\one.bin").c_str()));
  // empty.txt matches its record and stays: an empty file is checksummed like
  // any other (it was once rewritten on every start, when the check mapped
  // files and an empty one could not be mapped).
  const std::vector<std::u16string> rewritten = {u"l1\\l2\\chunk.bin", u"one.bin"};

  const RunResult second = runLauncher(launcher);
  EXPECT_EQ(second.exitCode, kProbeExit) << second.out << second.err;  // the probe stayed and still ran
  expectTree(out, records);
  for (const format::Record& r : records) {
    SCOPED_TRACE(format::utf8FromUtf16(r.name));
    const bool wasWritten = std::find(rewritten.begin(), rewritten.end(), r.name) != rewritten.end();
    EXPECT_EQ(lastWriteTime(out + L"\\" + wide(r.name)) != kOldStamp, wasWritten);
  }
  removeTree(dir);
}

TEST(Extraction, AStoredChecksumOf0MatchesNoFileNotEvenAMissingOne) {
  // Only another writer stores 0 (the format stores a CRC of 0 as 1). A
  // missing file once counted as checksum 0 and so "matched" such a record,
  // which was then never written.
  const std::wstring dir = freshDir(L"extract-stored-0");
  std::string archive;
  const std::string probe = probeBytes();
  format::appendRecordHeader(archive, u"probe.exe", probe.size(), format::checksumOf(probe.data(), probe.size()));
  archive += probe;
  format::appendRecordHeader(archive, u"zero.bin", 4, 0);
  archive += "data";
  format::appendEndRecord(archive);
  format::CompressOptions options;
  options.level = 3;
  std::string frames, error;
  ASSERT_TRUE(format::compressArchive(archive, options, &frames, &error)) << error;
  const std::wstring launcher = makeLauncher(dir, L"app.exe", format::wrapAttachedData(frames, true), besideStub());
  const RunResult r = runLauncher(launcher);
  EXPECT_EQ(r.exitCode, kProbeExit) << r.out << r.err;
  EXPECT_EQ(readFile(dir + L"\\out\\zero.bin"), "data");
  removeTree(dir);
}

TEST(Extraction, AFileThatCannotBeReadCountsAsDifferent) {
  // The test holds the extracted file open without read sharing, so the
  // launcher's checksum can't open it. Whether the launcher may then open it
  // for writing depends on what the test's handle shares.
  struct Case {
    const char* what;
    DWORD access, share;
    bool writable;
  };
  const Case cases[] = {
      {"held for writing, write shared", GENERIC_WRITE, FILE_SHARE_WRITE, true},
      {"held for reading, nothing shared", GENERIC_READ, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::wstring dir = freshDir(L"extract-held");
    const std::wstring held = dir + L"\\out\\held.bin";
    const std::string contents = bytes(5000, 9);
    const std::wstring launcher =
        makeLauncherFromRecords(dir, L"app.exe", {{u"probe.exe", probeBytes()}, {u"held.bin", contents}}, besideStub());
    ASSERT_EQ(runLauncher(launcher).exitCode, kProbeExit);
    setLastWriteTime(held, kOldStamp);

    HANDLE handle = CreateFileW(held.c_str(), c.access, c.share, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    const RunResult r = runLauncher(launcher);
    CloseHandle(handle);

    if (c.writable) {
      EXPECT_EQ(r.exitCode, kProbeExit) << r.out << r.err;
      EXPECT_NE(lastWriteTime(held), kOldStamp);
    } else {
      EXPECT_EQ(r.exitCode, 2u);
      EXPECT_EQ(r.err, openFailedReport(held));
      EXPECT_EQ(lastWriteTime(held), kOldStamp);
    }
    EXPECT_EQ(readFile(held), contents);
    removeTree(dir);
  }
}

TEST(Extraction, APlainFileWhereADirectoryMustGoEndsWithTheOpenMessage) {
  const std::wstring dir = freshDir(L"extract-blocked");
  ASSERT_TRUE(CreateDirectoryW((dir + L"\\out").c_str(), nullptr));
  ASSERT_TRUE(writeFile(dir + L"\\out\\sub", "a file, not a directory"));
  const std::wstring launcher = makeLauncherFromRecords(
      dir, L"app.exe", {{u"probe.exe", probeBytes()}, {u"sub\\inner.txt", "inner"}}, besideStub());
  const RunResult r = runLauncher(launcher);
  EXPECT_EQ(r.exitCode, 2u);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, openFailedReport(dir + L"\\out\\sub\\inner.txt"));
  EXPECT_EQ(readFile(dir + L"\\out\\sub"), "a file, not a directory");
  removeTree(dir);
}

TEST(Extraction, TheFirstRecordThatFailsIsReportedOnAnyNumberOfProcessors) {
  // The writer fails to open sub\inner.txt while the decoder, ahead of it,
  // fails on the cut attached data inside later.bin: the open failure comes
  // first, as one thread would meet it, and later.bin is never created. On
  // one processor (the launcher inherits this test's affinity) the main
  // thread does the writing itself; the outcome is the same, and so is a
  // whole extraction's tree.
  const std::vector<format::Record> records = {
      {u"probe.exe", probeBytes()}, {u"sub\\inner.txt", "inner"}, {u"later.bin", bytes(400000, 21)}};
  format::CompressOptions options;
  options.level = 3;
  options.groupBytes = 0;
  std::string attached, error;
  ASSERT_TRUE(format::buildAttachedData(records, options, &attached, &error)) << error;
  const std::string cut = attached.substr(0, attached.size() - 200000);  // inside later.bin's stored bytes

  DWORD_PTR own = 0, system = 0;
  ASSERT_TRUE(GetProcessAffinityMask(GetCurrentProcess(), &own, &system));
  for (const DWORD_PTR mask : {own, DWORD_PTR{1}}) {
    SCOPED_TRACE(mask == 1 ? "one processor" : "every processor");
    ASSERT_TRUE(SetProcessAffinityMask(GetCurrentProcess(), mask));
    const std::wstring dir = freshDir(L"extract-order");
    ASSERT_TRUE(CreateDirectoryW((dir + L"\\out").c_str(), nullptr));
    ASSERT_TRUE(writeFile(dir + L"\\out\\sub", "a file, not a directory"));
    const RunResult r = runLauncher(makeLauncher(dir, L"app.exe", cut, besideStub()));
    EXPECT_EQ(r.exitCode, 2u);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, openFailedReport(dir + L"\\out\\sub\\inner.txt"));
    EXPECT_EQ(GetFileAttributesW((dir + L"\\out\\later.bin").c_str()), INVALID_FILE_ATTRIBUTES);

    const std::wstring whole = freshDir(L"extract-order-whole");
    const RunResult w = runLauncher(makeLauncherFromRecords(whole, L"app.exe", treeRecords(), besideStub()));
    EXPECT_EQ(w.exitCode, kProbeExit) << w.out << w.err;
    expectTree(whole + L"\\out", treeRecords());
    removeTree(whole);
    removeTree(dir);
  }
  SetProcessAffinityMask(GetCurrentProcess(), own);
}

TEST(Extraction, FramesDecodedSideBySideWriteWhatOneProcessorWrites) {
  // Groups of 64 KiB make some twenty frames, which a first start on every
  // processor decodes side by side. Whole, the tree is the records; with a
  // byte of one frame's blocks damaged, every processor and one end alike:
  // the same message, the same files written before it (the failing one
  // as far as it got), nothing after it.
  std::vector<format::Record> records = {{u"probe.exe", probeBytes()}};
  for (std::uint32_t i = 0; i < 40; ++i) {
    const char16_t name[] = {u'd', static_cast<char16_t>(u'0' + i % 5),  u'\\',
                             u'f', static_cast<char16_t>(u'0' + i / 10), static_cast<char16_t>(u'0' + i % 10),
                             0};
    records.push_back({std::u16string(name) + u".bin", bytes(20000 + 977 * i, 100 + i)});
  }
  format::CompressOptions options;
  options.level = 3;
  options.groupBytes = 64 << 10;
  std::string attached, error;
  ASSERT_TRUE(format::buildAttachedData(records, options, &attached, &error)) << error;
  // The middle byte of the eleventh data frame after the probe's pieces.
  std::string damaged = attached;
  const unsigned char* base = reinterpret_cast<const unsigned char*>(attached.data());
  std::size_t at = format::kHeaderBytes;
  for (int frame = 0;;) {
    format::RecordTable table;
    ASSERT_EQ(format::readRecordTable(base + at, attached.size() - at, &table), format::kOk) << frame;
    if (!table.piece && frame++ == 10) {
      damaged[at + table.frameBytes + table.dataFrameBytes / 2] ^= 0x5A;
      break;
    }
    at += table.frameBytes + table.dataFrameBytes;
  }

  DWORD_PTR own = 0, system = 0;
  ASSERT_TRUE(GetProcessAffinityMask(GetCurrentProcess(), &own, &system));
  RunResult ends[2];
  std::vector<format::Record> trees[2];
  for (int one = 0; one < 2; ++one) {
    SCOPED_TRACE(one ? "one processor" : "every processor");
    ASSERT_TRUE(SetProcessAffinityMask(GetCurrentProcess(), one ? DWORD_PTR{1} : own));
    const std::wstring whole = freshDir(L"side-by-side-whole");
    const RunResult w = runLauncher(makeLauncher(whole, L"app.exe", attached, besideStub()));
    EXPECT_EQ(w.exitCode, kProbeExit) << w.out << w.err;
    expectTree(whole + L"\\out", records);
    removeTree(whole);

    const std::wstring dir = freshDir(L"side-by-side-damaged");
    ends[one] = runLauncher(makeLauncher(dir, L"app.exe", damaged, besideStub()));
    EXPECT_EQ(ends[one].exitCode, 2u);
    EXPECT_EQ(ends[one].out, "Error, couldn't decode attached data.\r\n");
    trees[one] = readTree(dir + L"\\out");
    removeTree(dir);
  }
  SetProcessAffinityMask(GetCurrentProcess(), own);
  EXPECT_EQ(ends[0].err, ends[1].err);
  ASSERT_EQ(trees[0].size(), trees[1].size());
  EXPECT_GT(trees[0].size(), 10u);  // the frames before the damaged one
  EXPECT_LT(trees[0].size(), records.size());
  for (std::size_t i = 0; i < trees[0].size(); ++i) {
    EXPECT_TRUE(trees[0][i].name == trees[1][i].name);
    EXPECT_TRUE(trees[0][i].contents == trees[1][i].contents) << format::utf8FromUtf16(trees[0][i].name);
  }
}

TEST(Extraction, UpdatesDecodedSideBySideWriteWhatOneProcessorWrites) {
  // Over a tree a first start wrote, some files changed or gone: every
  // processor (the tables checked ahead, the frames with files to write
  // decoded side by side, each up to its last file to write) and one end
  // alike, whole or with the eleventh frame's checksum damaged. A frame
  // whose last file to write comes before the damage is never decoded to its
  // checksum, so the update holds; one whose last file to write is its last
  // meets the damage.
  std::vector<format::Record> records = {{u"probe.exe", probeBytes()}};
  for (std::uint32_t i = 0; i < 100; ++i) {
    const char16_t name[] = {u'd', static_cast<char16_t>(u'0' + i % 5),  u'\\',
                             u'f', static_cast<char16_t>(u'0' + i / 10), static_cast<char16_t>(u'0' + i % 10),
                             0};
    records.push_back({std::u16string(name) + u".bin", bytes(15000 + 977 * i, 300 + i)});
  }
  // Groups of several blocks, so that a frame's first file lies in blocks
  // before its last.
  format::CompressOptions options;
  options.level = 3;
  options.groupBytes = 512 << 10;
  std::string attached, error;
  ASSERT_TRUE(format::buildAttachedData(records, options, &attached, &error)) << error;
  // The records of the eleventh frame, and its checksum's last byte damaged.
  std::string damaged = attached;
  const unsigned char* base = reinterpret_cast<const unsigned char*>(attached.data());
  std::size_t at = format::kHeaderBytes;
  std::uint64_t first = 0;
  std::uint32_t count = 0;
  for (int frame = 0;; ++frame) {
    format::RecordTable table;
    ASSERT_EQ(format::readRecordTable(base + at, attached.size() - at, &table), format::kOk) << frame;
    if (frame == 10) {
      ASSERT_GE(table.count, 2u);
      count = table.count;
      damaged[at + table.frameBytes + table.dataFrameBytes - 1] ^= 0x5A;
      break;
    }
    if (!table.piece || table.pieceOffset == 0) first += table.count;  // a record in pieces counts once
    at += table.frameBytes + table.dataFrameBytes;
  }
  // The records a case changes on disk (in the archive's order, which the
  // packer sets: the tree's names sorted as the written tree reads them back).
  struct Case {
    const char* what;
    std::vector<std::uint64_t> changed;  // archive indexes
    bool damage;
    bool holds;
  };
  std::vector<std::uint64_t> everyThird;
  for (std::uint64_t r = 2; r < records.size(); r += 3) everyThird.push_back(r);
  const Case cases[] = {
      {"every third file changed", everyThird, false, true},
      {"only the damaged frame's first file changed", {first}, true, true},
      {"the damaged frame's last file changed", {first + count - 1}, true, false},
  };

  DWORD_PTR own = 0, system = 0;
  ASSERT_TRUE(GetProcessAffinityMask(GetCurrentProcess(), &own, &system));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunResult ends[2];
    std::vector<format::Record> trees[2];
    for (int one = 0; one < 2; ++one) {
      SCOPED_TRACE(one ? "one processor" : "every processor");
      ASSERT_TRUE(SetProcessAffinityMask(GetCurrentProcess(), one ? DWORD_PTR{1} : own));
      const std::wstring dir = freshDir(L"side-by-side-update");
      const RunResult w = runLauncher(makeLauncher(dir, L"app.exe", attached, besideStub()));
      ASSERT_EQ(w.exitCode, kProbeExit) << w.out << w.err;
      // The archive's order is the tree's, by the packer's rule; the files
      // are found by their names.
      const std::vector<format::Record> written = readTree(dir + L"\\out");
      ASSERT_EQ(written.size(), records.size());
      std::uint64_t index = 0;
      format::Code read = format::kOk;
      format::RecordCursor cursor;
      ASSERT_EQ(format::cursorOpen(cursor, attached.data(), attached.size()).code, format::kOk);
      while ((read = format::cursorNext(cursor).code) == format::kRecord) {
        if (std::find(c.changed.begin(), c.changed.end(), index) != c.changed.end()) {
          const std::wstring path = dir + L"\\out\\" + wide(std::u16string(cursor.name, cursor.nameUnits));
          if (index % 2 == 0) {
            ASSERT_TRUE(DeleteFileW(path.c_str()));
          } else {
            ASSERT_TRUE(writeFile(path, "an older build's"));
          }
        }
        ++index;
      }
      format::cursorClose(cursor);
      ASSERT_EQ(read, format::kEnd);
      ends[one] = runLauncher(makeLauncher(dir, L"app.exe", c.damage ? damaged : attached, besideStub()));
      if (c.holds) {
        EXPECT_EQ(ends[one].exitCode, kProbeExit) << ends[one].out << ends[one].err;
        expectTree(dir + L"\\out", records);
      } else {
        EXPECT_EQ(ends[one].exitCode, 2u);
        EXPECT_EQ(ends[one].out, "Error, couldn't decode attached data.\r\n");
      }
      trees[one] = readTree(dir + L"\\out");
      removeTree(dir);
    }
    EXPECT_EQ(ends[0].err, ends[1].err);
    ASSERT_EQ(trees[0].size(), trees[1].size());
    for (std::size_t i = 0; i < trees[0].size(); ++i) {
      EXPECT_TRUE(trees[0][i].name == trees[1][i].name);
      EXPECT_TRUE(trees[0][i].contents == trees[1][i].contents) << format::utf8FromUtf16(trees[0][i].name);
    }
  }
  SetProcessAffinityMask(GetCurrentProcess(), own);
}

TEST(Extraction, AFileLargerThanAGroupIsWrittenWholeFromItsPiecesOnAnyNumberOfProcessors) {
  // Groups of 64 KiB: the program and the model are cut into pieces, a
  // frame each, which a first start on every processor decodes side by
  // side. A first start writes the tree; an update whose model changed
  // rewrites the model alone; a byte of one of the model's later pieces
  // damaged ends the start with the decode failure, and the model it left
  // half-written is written whole by the next sound start, not trusted.
  auto recordsWith = [](std::uint32_t seed) {
    return std::vector<format::Record>{{u"probe.exe", probeBytes()},
                                       {u"a.txt", "before the model"},
                                       {u"model\\weights.bin", bytes(10 * (64 << 10) + 777, seed)},
                                       {u"z.txt", "after the model"}};
  };
  auto attachedOf = [](const std::vector<format::Record>& records) {
    format::CompressOptions options;
    options.level = 3;
    options.groupBytes = 64 << 10;
    std::string attached, error;
    EXPECT_TRUE(format::buildAttachedData(records, options, &attached, &error)) << error;
    return attached;
  };
  const std::vector<format::Record> first = recordsWith(40), update = recordsWith(41);
  const std::string firstAttached = attachedOf(first), updateAttached = attachedOf(update);
  // The damaged byte: in the middle of the model's seventh piece's frame.
  std::string damaged = updateAttached;
  const unsigned char* base = reinterpret_cast<const unsigned char*>(updateAttached.data());
  int modelPieces = 0;
  for (std::size_t at = format::kHeaderBytes;;) {
    format::RecordTable table;
    ASSERT_EQ(format::readRecordTable(base + at, updateAttached.size() - at, &table), format::kOk);
    char16_t name[format::kNameUnits];
    format::TableEntry entry;
    std::uint64_t offset = 0;
    ASSERT_TRUE(format::readTableEntry(table, &offset, name, &entry));
    if (table.piece && std::u16string(name) == u"model\\weights.bin" && ++modelPieces == 7) {
      damaged[at + table.frameBytes + table.dataFrameBytes / 2] ^= 0x5A;
      break;
    }
    at += table.frameBytes + table.dataFrameBytes;
  }

  DWORD_PTR own = 0, system = 0;
  ASSERT_TRUE(GetProcessAffinityMask(GetCurrentProcess(), &own, &system));
  for (const DWORD_PTR mask : {own, DWORD_PTR{1}}) {
    SCOPED_TRACE(mask == 1 ? "one processor" : "every processor");
    ASSERT_TRUE(SetProcessAffinityMask(GetCurrentProcess(), mask));
    const std::wstring dir = freshDir(L"large-file");
    const std::wstring out = dir + L"\\out";
    RunResult r = runLauncher(makeLauncher(dir, L"first.exe", firstAttached, besideStub()));
    EXPECT_EQ(r.exitCode, kProbeExit) << r.out << r.err;
    expectTree(out, first);

    for (const format::Record& f : first) setLastWriteTime(out + L"\\" + wide(f.name), kOldStamp);
    r = runLauncher(makeLauncher(dir, L"update.exe", updateAttached, besideStub()));
    EXPECT_EQ(r.exitCode, kProbeExit) << r.out << r.err;
    expectTree(out, update);
    for (const format::Record& f : update) {
      SCOPED_TRACE(format::utf8FromUtf16(f.name));
      EXPECT_EQ(lastWriteTime(out + L"\\" + wide(f.name)) != kOldStamp, f.name == u"model\\weights.bin");
    }

    const std::wstring broken = freshDir(L"large-file-damaged");
    r = runLauncher(makeLauncher(broken, L"damaged.exe", damaged, besideStub()));
    EXPECT_EQ(r.exitCode, 2u);
    EXPECT_EQ(r.out, "Error, couldn't decode attached data.\r\n");
    // The model is the record that failed: the files before it written,
    // the model only as far as its pieces before the damage, none after it.
    EXPECT_EQ(readFile(broken + L"\\out\\a.txt"), update[1].contents);
    const std::string half = readFile(broken + L"\\out\\model\\weights.bin");
    EXPECT_LT(half.size(), update[2].contents.size());
    EXPECT_GE(half.size(), 5u * (64 << 10));
    EXPECT_TRUE(half == update[2].contents.substr(0, half.size()));
    EXPECT_EQ(GetFileAttributesW((broken + L"\\out\\z.txt").c_str()), INVALID_FILE_ATTRIBUTES);
    r = runLauncher(makeLauncher(broken, L"sound.exe", updateAttached, besideStub()));
    EXPECT_EQ(r.exitCode, kProbeExit) << r.out << r.err;
    expectTree(broken + L"\\out", update);
    removeTree(broken);
    removeTree(dir);
  }
  SetProcessAffinityMask(GetCurrentProcess(), own);
}

TEST(Extraction, AFailedWriteReportsTheSystemsCodeAndText) {
  // The devices launcher extracts into Z:\dev, Linux's /dev: its record
  // "full" is /dev/full, which opens for writing and refuses every write
  // with ENOSPC, ERROR_DISK_FULL to Windows programs.
  HANDLE full =
      CreateFileW(L"Z:\\dev\\full", 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (full == INVALID_HANDLE_VALUE) GTEST_SKIP() << "no /dev/full behind Wine's Z: drive";
  CloseHandle(full);
  const std::wstring dir = freshDir(L"extract-full");
  const std::wstring launcher =
      makeLauncherFromRecords(dir, L"app.exe", {{u"full", bytes(100, 10)}}, binPath(L"ormix-extract-devices.exe"));
  const RunResult r = runLauncher(launcher);
  EXPECT_EQ(r.exitCode, 2u);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, codeReport("Error, couldn't unpack file to target path.", ERROR_DISK_FULL));
  removeTree(dir);
}

TEST(Extraction, AnArchiveOfOnlyTheEndRecordCreatesNothingAndLeavesNoChildToLaunch) {
  const std::wstring dir = freshDir(L"extract-empty");
  const std::wstring launcher = makeLauncherFromRecords(dir, L"app.exe", {}, besideStub());
  const RunResult r = runLauncher(launcher);
  EXPECT_EQ(r.exitCode, 2u);
  EXPECT_EQ(r.out, "");
  // The code is the system's for an empty program path; the text must be
  // the one it gives for that code.
  const std::string prefix = "Error, couldn't launch child ([Error ";
  ASSERT_EQ(r.err.compare(0, prefix.size(), prefix), 0) << r.err;
  const DWORD code = std::stoul(r.err.substr(prefix.size()));
  EXPECT_NE(code, 0u);
  EXPECT_EQ(r.err, codeReport("Error, couldn't launch child", code));
  EXPECT_FALSE(fileExists(dir + L"\\out"));
  removeTree(dir);
}

TEST(Extraction, NamesOfUpTo1023UnitsAreTakenAndLongerOnesRefused) {
  // 1023 units in 203 components: 202 missing directory levels, more than a
  // walk with a 4096-unit path copy per level could make on the launcher's
  // 1 MiB stack. (Linux names hold at most 255 bytes.)
  std::u16string deepest;
  for (int i = 0; i < 200; ++i) deepest += u"a\\";
  deepest += std::u16string(250, u'x') + u"\\" + std::u16string(250, u'y') + u"\\";
  deepest += std::u16string(format::kMaxNameUnits - deepest.size(), u'f');
  ASSERT_EQ(deepest.size(), format::kMaxNameUnits);
  const std::u16string tooLong = deepest + u"g";  // no 0 unit within 1024 units

  struct Case {
    std::u16string name;
    bool taken;
  };
  for (const Case& c : {Case{deepest, true}, Case{tooLong, false}}) {
    SCOPED_TRACE(c.name.size());
    const std::wstring dir = freshDir(L"extract-name");
    const std::wstring launcher = makeLauncherFromRecords(
        dir, L"app.exe", {{u"probe.exe", probeBytes()}, {c.name, "at the bottom"}}, besideStub());
    const RunResult r = runLauncher(launcher);
    if (c.taken) {
      EXPECT_EQ(r.exitCode, kProbeExit) << r.out << r.err;
      EXPECT_EQ(readFile(dir + L"\\out\\" + wide(c.name)), "at the bottom");
    } else {
      EXPECT_EQ(r.exitCode, 2u);
      EXPECT_EQ(r.out, textMode("Error, couldn't decode attached data.\n"));
      EXPECT_EQ(r.err, "");
      EXPECT_FALSE(fileExists(dir + L"\\out\\a"));
    }
    removeTree(dir);
  }
}
