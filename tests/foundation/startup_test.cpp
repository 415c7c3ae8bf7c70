// The real launcher under Wine, from its start to the first record's child
// or to a failure report: how it finds and checks the attached data, which
// spans it decodes, and what it prints and returns when it can't.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "format/attached_format.h"
#include "format/hand_made_archive.h"
#include "tests/foundation/frames.h"
#include "tests/support/fixtures.h"
#include "tests/support/probe_report.h"
#include "tests/support/process.h"

using namespace testsupport;

namespace {

constexpr std::uint32_t kExitFailure = 2;
const std::uint32_t kFailFast = silentAbortStatus();
constexpr std::uint32_t kProbeExit = 0x1234;
const std::string kHeaderMessage = "Error, couldn't find attached data header.\r\n";
const std::string kDecodeMessage = "Error, couldn't decode attached data.\r\n";

// The stubs of this area extract to "unpacked" beside themselves.
const wchar_t kStub[] = L"foundation-stub.exe";
const wchar_t kUnpacked[] = L"\\unpacked";

// A scratch folder for one launcher, removed again unless the test failed
// (then it stays for a look).
struct Scratch {
  std::wstring path;
  explicit Scratch(const wchar_t* tag) : path(freshDir(tag)) {}
  ~Scratch() {
    if (!::testing::Test::HasFailure()) removeTree(path);
  }
};

std::vector<format::Record> appRecords() {
  std::string text;
  for (int i = 0; text.size() < 5000; ++i) text += "line " + std::to_string(i) + "\n";
  return {{u"probe.exe", probeBytes()}, {u"data\\a.txt", text}, {u"data\\empty", ""}};
}

std::vector<format::Record> sortedByName(std::vector<format::Record> records) {
  std::sort(records.begin(), records.end(),
            [](const format::Record& a, const format::Record& b) { return a.name < b.name; });
  return records;
}

bool sameRecords(const std::vector<format::Record>& a, const std::vector<format::Record>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].name != b[i].name || a[i].contents != b[i].contents) return false;
  }
  return true;
}

RunResult runLauncher(const std::wstring& exe, const std::wstring& dir, StdHandles handles = StdHandles::kPipes) {
  RunOptions o;
  o.commandLine = commandLineOf(exe, {});
  o.handles = handles;
  o.setEnv = {{L"PROBE_EXIT", L"0x1234"}, {L"PROBE_REPORT", dir + L"\\report.txt"}};
  return runProcess(o);
}

// A launcher from the area's stub (or `stub`) carrying `attached`, run once.
RunResult runWithAttached(const std::wstring& dir, const std::string& attached, const wchar_t* stub = kStub,
                          StdHandles handles = StdHandles::kPipes) {
  return runLauncher(makeLauncher(dir, L"app.exe", attached, binPath(stub)), dir, handles);
}

std::string packed(const std::vector<format::Record>& records, bool trailer) {
  format::CompressOptions options;
  options.level = 3;
  options.trailer = trailer;
  std::string attached, error;
  EXPECT_TRUE(format::buildAttachedData(records, options, &attached, &error)) << error;
  return attached;
}

struct SpanCase {
  const char* name;
  std::string attached;
};

TEST(AttachedData, SpansTheDecoderAcceptsExtractEveryRecordAndRunTheFirst) {
  const std::vector<format::Record> records = appRecords();
  const std::string archive = format::buildArchive(records);
  // Inside the size field of the second record.
  const std::size_t split =
      2 * (records[0].name.size() + 1) + 12 + records[0].contents.size() + 2 * (records[1].name.size() + 1) + 3;
  const std::string first = frames::compressed(archive.substr(0, split));
  const std::string second = frames::compressed(archive.substr(split));
  frames::RawFrame largestWindow;
  largestWindow.windowDescriptor = 0x88;  // 2^27, the largest a frame may declare
  const SpanCase cases[] = {
      {"packed, with the trailer", packed(records, true)},
      {"packed, without the trailer", packed(records, false)},
      {"two frames split inside a size field", frames::attached(first + second)},
      {"skippable frames before, between and after",
       frames::attached(frames::skippableFrame("x") + first + frames::skippableFrame("") + second +
                        frames::skippableFrame("y"))},
      {"content checksums", frames::attached(frames::compressed(archive, true))},
      {"raw blocks under a 2^27 window", frames::attached(frames::rawFrame(archive, largestWindow))},
      {"bytes after the last frame that are no frame",
       frames::attached(frames::compressed(archive) + "not a trailer!")},
  };
  for (const SpanCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Scratch scratch(L"span-ok");
    const std::wstring& dir = scratch.path;
    const RunResult r = runWithAttached(dir, c.attached);
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.exitCode, kProbeExit) << r.out << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(sameRecords(readTree(dir + kUnpacked), sortedByName(records)));
    EXPECT_TRUE(fileExists(dir + L"\\report.txt")) << "the first record did not run";
  }
}

TEST(AttachedData, SpansTheDecoderRefusesEndWithTheDecodeMessage) {
  const std::vector<format::Record> records = appRecords();
  const std::string archive = format::buildArchive(records);
  const std::string noEndRecord = archive.substr(0, archive.size() - 2);
  std::string badChecksum = frames::compressed(archive, true);
  badChecksum.back() ^= 0x40;
  frames::RawFrame dictionary, justAbove, window2Pow28;
  dictionary.dictionaryId = 0x1234;
  justAbove.windowDescriptor = 0x89;  // 2^27 + 2^24, the next window above 2^27
  window2Pow28.windowDescriptor = 0x90;
  std::string withTrailer = frames::attached(frames::compressed(noEndRecord));
  format::appendTrailerTo(withTrailer);
  const SpanCase cases[] = {
      {"empty span", frames::attached("")},
      {"no end record, nothing after", frames::attached(frames::compressed(noEndRecord))},
      {"no end record, the trailer after", withTrailer},
      {"a dictionary id", frames::attached(frames::rawFrame(archive, dictionary))},
      {"a wrong content checksum", frames::attached(badChecksum)},
      {"window 2^27 + 2^24", frames::attached(frames::rawFrame(archive, justAbove))},
      {"window 2^28", frames::attached(frames::rawFrame(archive, window2Pow28))},
  };
  for (const SpanCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Scratch scratch(L"span-bad");
    const std::wstring& dir = scratch.path;
    const RunResult r = runWithAttached(dir, c.attached);
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.exitCode, kExitFailure);
    EXPECT_EQ(r.out, kDecodeMessage);
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(fileExists(dir + L"\\report.txt")) << "a child ran";
  }
}

// A span cut short inside its frame: what was written before the cut stays,
// the file being written stays cut short, nothing after it is made, and no
// child runs.
TEST(AttachedData, SpanCutInsideAFrameKeepsWhatWasWritten) {
  const std::vector<format::Record> records = appRecords();
  const std::string frame = frames::compressed(format::buildArchive(records));
  const Scratch scratch(L"span-cut");
  const std::wstring& dir = scratch.path;
  const RunResult r = runWithAttached(dir, frames::attached(frame.substr(0, frame.size() / 2)));
  EXPECT_EQ(r.exitCode, kExitFailure);
  EXPECT_EQ(r.out, kDecodeMessage);
  bool present = false;
  const std::string partial = readFile(dir + kUnpacked + L"\\probe.exe", &present);
  EXPECT_TRUE(present);
  EXPECT_LT(partial.size(), records[0].contents.size());
  EXPECT_EQ(partial, records[0].contents.substr(0, partial.size()));
  EXPECT_FALSE(fileExists(dir + kUnpacked + L"\\data"));
  EXPECT_FALSE(fileExists(dir + L"\\report.txt"));
}

// Resource 27 missing, too short or without its header: the header message
// (a 3-byte resource passes the check and fails to decode). Nothing is
// extracted. Without standard streams the status is the same.
TEST(AttachedData, MissingOrWrongHeaderEndsBeforeExtraction) {
  const std::string frames = packed(appRecords(), true).substr(format::kHeaderBytes);
  const struct {
    const char* name;
    bool resource;
    std::string attached;
    std::string out;
  } cases[] = {
      {"no resource 27", false, "", kHeaderMessage},
      {"lower-case header", true, "voq" + frames, kHeaderMessage},
      {"letters in another order", true, "QOV" + frames, kHeaderMessage},
      {"a 2-byte resource", true, "VO", kHeaderMessage},
      {"only the 3 header bytes", true, "VOQ", kDecodeMessage},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (StdHandles handles : {StdHandles::kPipes, StdHandles::kNone}) {
      const Scratch scratch(L"header");
      const std::wstring& dir = scratch.path;
      std::wstring exe = dir + L"\\app.exe";
      if (c.resource) {
        exe = makeLauncher(dir, L"app.exe", c.attached, binPath(kStub));
      } else {
        ASSERT_TRUE(CopyFileW(binPath(kStub).c_str(), exe.c_str(), FALSE));
      }
      const RunResult r = runLauncher(exe, dir, handles);
      ASSERT_TRUE(r.started);
      EXPECT_EQ(r.exitCode, kExitFailure);
      if (handles == StdHandles::kPipes) {
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, "");
      }
      EXPECT_FALSE(fileExists(dir + kUnpacked));
    }
  }
}

// The spec is expanded before the attached data is looked at, and its
// failure reported before the header check: only the spec message shows,
// and the launcher aborts. With no standard streams the status stays.
TEST(AttachedData, FailedSpecExpansionIsReportedBeforeAWrongHeader) {
  const std::string attached = "voq" + packed(appRecords(), true).substr(format::kHeaderBytes);
  const Scratch scratch(L"badspec");
  const std::wstring& dir = scratch.path;
  const RunResult r = runWithAttached(dir, attached, L"foundation-badspec.exe");
  EXPECT_EQ(r.exitCode, kFailFast);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Error, couldn't runtime expand spec '{PROGRAM_DIR}\\{NO_SUCH_KEY}'.\r\n");

  const Scratch bareDir(L"badspec");
  const RunResult bare = runWithAttached(bareDir.path, attached, L"foundation-badspec.exe", StdHandles::kNone);
  EXPECT_EQ(bare.exitCode, kFailFast);
}

// Attached data given to the build (ATTACHED_DATA, as ONEFILE_ATTACHED_DATA
// does for the shipped launcher) is linked in as resource 27 and extracts.
// It was written at build time by a writer apart from the packer.
TEST(AttachedData, DataLinkedAtBuildTimeExtractsAndRuns) {
  std::vector<format::Record> records;
  ASSERT_TRUE(frames::decodeAttached(readFile(binPath(L"foundation-attached.dat")), &records));
  ASSERT_FALSE(records.empty());
  EXPECT_TRUE(records[0].name == u"probe.exe" && records[0].contents == probeBytes());

  const Scratch scratch(L"linked");
  const std::wstring& dir = scratch.path;
  const std::wstring exe = dir + L"\\app.exe";
  ASSERT_TRUE(CopyFileW(binPath(L"foundation-attached.exe").c_str(), exe.c_str(), FALSE));
  const RunResult r = runLauncher(exe, dir);
  EXPECT_EQ(r.exitCode, kProbeExit) << r.out << r.err;
  EXPECT_EQ(r.out + r.err, "");
  EXPECT_TRUE(sameRecords(readTree(dir + kUnpacked), sortedByName(records)));
}

}  // namespace
