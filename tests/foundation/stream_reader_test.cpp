// The exact-amount stream reader over in-memory spans: how the frames of a
// span are laid out never changes the bytes read, requests meet the edges of
// the decoded buffer correctly, and spans that cannot give the bytes asked
// for fail instead of hanging.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <vector>

#include <zstd_errors.h>

#include "format/attached_format.h"
#include "format/hand_made_archive.h"
#include "format/record_reader.h"
#include "format/stream_reader.h"
#include "tests/foundation/frames.h"

namespace {

constexpr std::size_t kBuffer = format::kOutputBytes;

struct Stream {
  format::ArchiveStream s{};
  std::string span;  // kept alive: the reader works in place
  explicit Stream(std::string bytes) : span(std::move(bytes)) {
    EXPECT_EQ(format::streamOpen(s, span.data(), span.size()), format::kOk);
  }
  ~Stream() { format::streamClose(s); }
  bool read(void* dest, std::uint64_t n) { return format::streamRead(s, dest, n); }
  bool readByte() {
    char c;
    return read(&c, 1);
  }
};

// Reads `total` bytes in requests of the given sizes (the last one repeated
// while bytes remain); false as soon as a request fails.
bool readInPattern(Stream& st, std::size_t total, const std::vector<std::size_t>& pattern, std::string* out) {
  out->assign(total, '\0');
  std::size_t at = 0;
  for (std::size_t i = 0; at < total; ++i) {
    const std::size_t n = std::min(pattern[std::min(i, pattern.size() - 1)], total - at);
    if (!st.read(&(*out)[at], n)) return false;
    at += n;
  }
  return true;
}

std::string patterned(std::size_t n, unsigned seed) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) {
    seed = seed * 1103515245u + 12345u;
    // Runs of repeated bytes between noisy stretches: compressible, but not
    // into a single block.
    s[i] = static_cast<char>((i / 97) % 3 == 0 ? 'x' : (seed >> 16));
  }
  return s;
}

std::string trailerFor(const std::string& attachedSoFar) {
  std::string withTrailer = attachedSoFar;
  format::appendTrailerTo(withTrailer);
  return withTrailer.substr(attachedSoFar.size());
}

const std::vector<format::Record> kSmallRecords = {
    {u"app.exe", "MZ-not-really"}, {u"d\\e.txt", ""}, {u"d\\f\\g.bin", std::string("\0\1\2\3", 4)}};

bool sameRecords(const std::vector<format::Record>& a, const std::vector<format::Record>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].name != b[i].name || a[i].contents != b[i].contents) return false;
  }
  return true;
}

TEST(StreamReader, ArchiveSplitIntoFramesAtAnyByteReadsAsOneFrame) {
  const std::string archive = format::buildArchive(kSmallRecords);
  for (std::size_t k = 1; k < archive.size(); ++k) {
    const std::string a = frames::compressed(archive.substr(0, k));
    const std::string b = frames::compressed(archive.substr(k));
    for (const std::string& span : {a + b, a + frames::skippableFrame("skip me") + b}) {
      Stream st(span);
      std::vector<format::Record> got;
      ASSERT_TRUE(frames::walkRecords(st.s, &got)) << "split at " << k;
      EXPECT_TRUE(sameRecords(got, kSmallRecords)) << "split at " << k;
      EXPECT_FALSE(st.readByte()) << "split at " << k << ": a byte after the end record";
    }
  }
}

TEST(StreamReader, RequestOfZeroBytesTouchesNothing) {
  // Not a frame: any decompression call would fail.
  Stream st("this is no zstd frame at all");
  char c = 'u';
  EXPECT_TRUE(st.read(&c, 0));
  EXPECT_EQ(c, 'u');
  EXPECT_EQ(st.s.in.pos, 0u);
  EXPECT_EQ(st.s.decoded, 0u);
  EXPECT_FALSE(st.readByte());

  // Halfway through a good span: nothing moves either.
  Stream good(frames::compressed(patterned(3 * kBuffer, 1)));
  std::string part(1000, '\0');
  ASSERT_TRUE(good.read(&part[0], part.size()));
  const format::ArchiveStream before = good.s;
  EXPECT_TRUE(good.read(nullptr, 0));
  EXPECT_EQ(good.s.in.pos, before.in.pos);
  EXPECT_EQ(good.s.pending, before.pending);
  EXPECT_EQ(good.s.pendingBytes, before.pendingBytes);
  EXPECT_EQ(good.s.decoded, before.decoded);
}

// Every layout of the span and every pattern of requests yields the same
// bytes, and a request past them fails. The archive spans three decoded
// buffers, so requests end exactly at, and straddle, the buffer's end.
TEST(StreamReader, EveryLayoutAndRequestPatternReadsTheSameBytes) {
  const std::string archive = patterned(2 * kBuffer + 777, 7);
  struct Layout {
    const char* name;
    std::function<std::string()> make;
  };
  const Layout layouts[] = {
      {"one frame", [&] { return frames::compressed(archive); }},
      {"one frame with checksum", [&] { return frames::compressed(archive, true); }},
      {"one frame, trailer",
       [&] {
         const std::string f = frames::compressed(archive);
         return f + trailerFor(frames::attached(f));
       }},
      {"one frame, bytes that are no frame", [&] { return frames::compressed(archive) + "garbage!"; }},
      {"raw blocks", [&] { return frames::rawFrame(archive); }},
      {"two frames split inside a buffer",
       [&] {
         return frames::compressed(archive.substr(0, kBuffer + 5)) + frames::compressed(archive.substr(kBuffer + 5));
       }},
      {"skippable frames around",
       [&] { return frames::skippableFrame("a") + frames::compressed(archive) + frames::skippableFrame(""); }},
  };
  const struct {
    const char* name;
    std::vector<std::size_t> sizes;
  } patterns[] = {
      {"all at once", {archive.size()}},
      {"a name unit, then pieces", {2, format::kChunkBytes}},
      {"exactly a buffer, then single bytes", {kBuffer, 1}},
      {"a piece straddling the buffer's end", {kBuffer - 100, format::kChunkBytes}},
      {"exactly two buffers, then the rest", {2 * kBuffer, kBuffer}},
  };
  for (const Layout& layout : layouts) {
    for (const auto& pattern : patterns) {
      Stream st(layout.make());
      std::string got;
      ASSERT_TRUE(readInPattern(st, archive.size(), pattern.sizes, &got)) << layout.name << " / " << pattern.name;
      EXPECT_TRUE(got == archive) << layout.name << " / " << pattern.name;
      EXPECT_FALSE(st.readByte()) << layout.name << " / " << pattern.name << ": read past the end";
    }
  }
}

// A borrower of decoded bytes that gives nothing back until the decoder asks
// for it, and then checks that what it gives back is still what was lent.
struct HoldingBorrower {
  struct Held {
    std::uint64_t position;
    const unsigned char* bytes;
    std::size_t count;
  };
  const std::string* archive;  // the decoded bytes every position must hold
  std::deque<Held> held;
  std::size_t waits = 0;
  std::size_t mostHeld = 0;  // the most bytes held at once
  std::size_t heldBytes = 0;
  bool intact = true;

  bool stillIntact(const Held& h) const {
    return archive->compare(static_cast<std::size_t>(h.position), h.count, reinterpret_cast<const char*>(h.bytes),
                            h.count) == 0;
  }
  void lent(std::uint64_t position, const unsigned char* bytes, std::size_t count) {
    held.push_back({position, bytes, count});
    heldBytes += count;
    mostHeld = std::max(mostHeld, heldBytes);
  }
  static void wait(void* context, std::uint64_t through) {
    HoldingBorrower& b = *static_cast<HoldingBorrower*>(context);
    ++b.waits;
    while (!b.held.empty() && b.held.front().position < through) {
      b.intact = b.intact && b.stillIntact(b.held.front());
      b.heldBytes -= b.held.front().count;
      b.held.pop_front();
    }
  }
};

// Whoever prepares the window (the launcher faults its pages in on a
// thread of its own) must have been handed all of it once the first cycle
// is over: a later cycle's blocks fall where the first cycle's did not reach.
struct WindowWatch {
  const format::ArchiveStream* stream = nullptr;
  unsigned char* window = nullptr;
  std::vector<bool> used;
  std::uint64_t decodedAtStart = 0;
  std::size_t windows = 0;
  bool coveredAfterFirstCycle = true;

  void check() {
    if (window == nullptr) return;
    const bool cycleEnded = stream->decoded - decodedAtStart > used.size();
    if (cycleEnded && std::find(used.begin(), used.end(), false) != used.end()) coveredAfterFirstCycle = false;
  }
  static void firstUse(void* context, unsigned char* window, std::size_t windowBytes, std::size_t offset,
                       std::size_t bytes) {
    WindowWatch& w = *static_cast<WindowWatch*>(context);
    if (window != w.window) {
      w.window = window;
      w.used.assign(windowBytes, false);
      w.decodedAtStart = w.stream->decoded;
      ++w.windows;
    }
    for (std::size_t i = offset; i < offset + bytes; ++i) w.used[i] = true;
  }
  static void gone(void* context, unsigned char*) {
    WindowWatch& w = *static_cast<WindowWatch*>(context);
    w.check();
    w.window = nullptr;
  }
};

// Bytes lent from the decoder's window stay as they were until the decoder
// asks for them back, over many cycles of small windows, a frame that needs a
// larger window than the one before and one that fits in it again; names
// and fields are copied out between the lent contents, as the launcher
// reads them.
TEST(StreamReader, LentBytesStayInPlaceUntilTheBorrowerGivesThemBack) {
  std::vector<format::Record> records;
  for (int i = 0; i < 40; ++i) {
    records.push_back({u"f" + std::u16string(1, static_cast<char16_t>(u'a' + i % 26)), patterned(1000 + 997 * i, i)});
  }
  // Matches as far back as the smallest window reaches: noise repeated
  // with a period just under 1 KiB.
  std::string noise;
  for (unsigned i = 0, seed = 3; i < 1000; ++i) {
    seed = seed * 1103515245u + 12345u;
    noise.push_back(static_cast<char>(seed >> 16));
  }
  std::string periodic;
  for (int i = 0; i < 60; ++i) periodic += noise;
  records.insert(records.begin() + 3, {u"periodic", periodic});
  const std::string archive = format::buildArchive(records);
  const std::size_t cuts[] = {archive.size() / 3, 2 * archive.size() / 3};
  const int windowLogs[] = {10, 14, 11};  // 1 KiB, then 16 KiB, then 2 KiB again
  std::string span;
  for (int part = 0; part < 3; ++part) {
    const std::size_t from = part == 0 ? 0 : cuts[part - 1];
    const std::size_t to = part == 2 ? archive.size() : cuts[part];
    format::CompressOptions options;
    options.level = 3;
    options.windowLog = windowLogs[part];
    std::string frame, error;
    ASSERT_TRUE(format::compressArchive(archive.substr(from, to - from), options, &frame, &error)) << error;
    span += frame;
  }

  // The borrower and the watch outlive the stream: closing it hands the
  // window back through the watch's hook.
  HoldingBorrower borrower;
  borrower.archive = &archive;
  WindowWatch watch;
  Stream st(span);
  st.s.lender = format::StreamLender{&borrower, HoldingBorrower::wait};
  watch.stream = &st.s;
  st.s.windowHooks = format::StreamWindowHooks{&watch, WindowWatch::firstUse, WindowWatch::gone};
  std::vector<format::Record> got;
  unsigned seed = 5;
  for (;;) {
    char16_t name[format::kNameUnits];
    const format::Code read = format::readRecordName(st.s, name, format::kNameUnits);
    if (read == format::kEnd) break;
    ASSERT_EQ(read, format::kRecord);
    std::uint64_t size = 0;
    std::uint32_t checksum = 0;
    ASSERT_TRUE(format::readRecordSize(st.s, &size) && format::readRecordChecksum(st.s, &checksum));
    std::string contents;
    while (contents.size() < size) {
      seed = seed * 1103515245u + 12345u;
      const std::uint64_t most = std::min<std::uint64_t>(1 + (seed >> 16) % 700, size - contents.size());
      const std::uint64_t position = st.s.handed;
      const unsigned char* bytes = nullptr;
      const std::size_t n = format::streamLend(st.s, most, &bytes);
      ASSERT_GT(n, 0u);
      ASSERT_LE(n, most);
      contents.append(reinterpret_cast<const char*>(bytes), n);
      borrower.lent(position, bytes, n);
    }
    got.push_back({name, contents});
  }
  EXPECT_TRUE(sameRecords(got, records));
  for (const HoldingBorrower::Held& h : borrower.held) borrower.intact = borrower.intact && borrower.stillIntact(h);
  EXPECT_TRUE(borrower.intact) << "bytes changed while lent";
  EXPECT_GT(borrower.waits, 100u);  // many cycles
  // The borrower may hold nearly a window's worth (2 KiB at the end) while
  // the decoder goes on.
  EXPECT_GT(borrower.mostHeld, 8000u);
  watch.check();
  EXPECT_EQ(watch.windows, 2u);  // the 16 KiB frame's window served the 2 KiB frame after it
  EXPECT_TRUE(watch.coveredAfterFirstCycle) << "a later cycle began where nobody had prepared the window";
}

// A frame whose content fills its last block exactly ends with an empty
// block: once its bytes are read, the reader stands between frames (a
// record table after it may be stepped over), and its checksum has been
// checked.
TEST(StreamReader, AFrameEndingInAnEmptyBlockEndsWithItsLastBytes) {
  const std::string content = patterned(2 * kBuffer, 9);
  const std::string frame = frames::compressed(content, true);
  std::string damaged = frame;
  damaged.back() ^= 0x01;
  {
    Stream st(frame + frames::skippableFrame("a table"));
    std::string got(content.size(), '\0');
    ASSERT_TRUE(st.read(&got[0], got.size()));
    EXPECT_TRUE(got == content);
    EXPECT_TRUE(format::streamAtFrameBoundary(st.s));
    EXPECT_EQ(st.s.in.pos, frame.size());
  }
  {
    Stream st(damaged);
    std::string got(content.size(), '\0');
    EXPECT_FALSE(st.read(&got[0], got.size())) << "the frame's checksum went unchecked";
  }
}

// A span that can't deliver the archive: the read fails and never hangs.
TEST(StreamReader, SpansThatCannotDeliverFail) {
  const std::string archive = format::buildArchive(kSmallRecords);
  const std::string frame = frames::compressed(archive);
  std::string badChecksum = frames::compressed(archive, true);
  badChecksum.back() ^= 0x01;
  frames::RawFrame withDictionary;
  withDictionary.dictionaryId = 7;
  frames::RawFrame window2Pow28;
  window2Pow28.windowDescriptor = 0x90;
  frames::RawFrame windowJustAbove;  // 2^27 + 2^24, the next size above 2^27
  windowJustAbove.windowDescriptor = 0x89;
  const struct {
    const char* name;
    std::string span;
  } cases[] = {
      {"empty span", ""},
      {"cut inside the frame", frame.substr(0, frame.size() - 3)},
      {"cut inside the frame header", frame.substr(0, 5)},
      {"archive without its end record", frames::compressed(archive.substr(0, archive.size() - 2))},
      {"no frame at all", "VOQVOQVOQVOQ"},
      {"dictionary id", frames::rawFrame(archive, withDictionary)},
      {"wrong content checksum", badChecksum},
      {"window 2^28", frames::rawFrame(archive, window2Pow28)},
      {"window 2^27 + 2^24", frames::rawFrame(archive, windowJustAbove)},
      {"single segment of 2^27 + 2 bytes", frames::singleSegmentFrame(archive, (1ull << 27) + 2, 0)},
  };
  for (const auto& c : cases) {
    Stream st(c.span);
    std::vector<format::Record> got;
    EXPECT_FALSE(frames::walkRecords(st.s, &got)) << c.name;
  }
}

// The decoder's window limit is 2^27 + 1 bytes: the largest windows that a
// frame can declare within it are accepted.
TEST(StreamReader, WindowsUpToTheLimitAreAccepted) {
  const std::string archive = format::buildArchive(kSmallRecords);
  frames::RawFrame largest;
  largest.windowDescriptor = 0x88;  // 2^27, as the shipped frame declares
  Stream st(frames::rawFrame(archive, largest));
  std::vector<format::Record> got;
  ASSERT_TRUE(frames::walkRecords(st.s, &got));
  EXPECT_TRUE(sameRecords(got, kSmallRecords));

  // A single-segment frame's window is its content size: 2^27 + 1 exactly.
  const std::uint64_t size = (1ull << 27) + 1;
  Stream whole(frames::singleSegmentFrame("head", size, 'z'));
  std::string piece(kBuffer, '\0');
  std::uint64_t read = 0;
  bool allFill = true;
  while (read < size) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kBuffer, size - read));
    ASSERT_TRUE(whole.read(&piece[0], n)) << "at " << read;
    allFill = allFill && piece.find_first_not_of('z', read == 0 ? 4 : 0) >= n;
    if (read == 0) {
      EXPECT_EQ(piece.substr(0, 4), "head");
    }
    read += n;
  }
  EXPECT_TRUE(allFill);
  EXPECT_FALSE(whole.readByte());
}

}  // namespace

// Frames decoded elsewhere (format::StreamAhead) read as the frames the
// reader decodes itself: the same bytes whatever pieces they become ready
// in, mixed with frames the reader decodes, and a frame whose decoding fails
// hands out exactly the bytes before the failure, then fails.
namespace ahead {
struct Fake {
  std::string span;
  std::vector<std::uint64_t> starts;  // each frame's input position
  std::vector<std::uint64_t> ends;    // and the position after it
  std::vector<std::string> decoded;   // each frame's bytes
  std::vector<bool> elsewhere;        // which ones are decoded "ahead"
  std::size_t step = 1;               // bytes made ready per await
  std::uint64_t failAfter = ~0ull;    // in the frames decoded ahead: fail after this many bytes
  std::size_t current = 0;
  int begun = 0, ended = 0;
};
Fake* gFake = nullptr;

bool begin(void*, std::uint64_t inputPos, std::uint64_t, format::StreamAheadFrame* frame) {
  for (std::size_t i = 0; i < gFake->starts.size(); ++i) {
    if (gFake->starts[i] != inputPos || !gFake->elsewhere[i]) continue;
    gFake->current = i;
    ++gFake->begun;
    frame->bytes = reinterpret_cast<const unsigned char*>(gFake->decoded[i].data());
    frame->contentBytes = gFake->decoded[i].size();
    frame->inputEnd = gFake->ends[i];
    return true;
  }
  return false;
}

std::uint64_t await(void*, std::uint64_t have, std::size_t* error) {
  const std::uint64_t all = gFake->decoded[gFake->current].size();
  const std::uint64_t limit = std::min(all, gFake->failAfter);
  if (have >= limit) {
    *error = static_cast<std::size_t>(-ZSTD_error_corruption_detected);
    return have;
  }
  return std::min(limit, have + gFake->step);
}

void end(void*) { ++gFake->ended; }
}  // namespace ahead

TEST(StreamReader, FramesDecodedElsewhereReadAsTheReadersOwn) {
  ahead::Fake fake;
  ahead::gFake = &fake;
  std::string all;
  for (unsigned f = 0; f < 4; ++f) {
    fake.decoded.push_back(patterned(3 * kBuffer + 1000 * f + 17, 40 + f));
    fake.starts.push_back(fake.span.size());
    fake.span += frames::compressed(fake.decoded.back(), true);
    fake.ends.push_back(fake.span.size());
    if (f == 1) fake.span += frames::skippableFrame("between");
    all += fake.decoded.back();
  }
  const struct {
    const char* what;
    std::vector<bool> elsewhere;
    std::size_t step;
  } cases[] = {
      {"every frame elsewhere, byte by byte", {true, true, true, true}, 1},
      {"every other frame, in pieces", {false, true, false, true}, 70001},
      {"the first and the last, whole", {true, false, false, true}, ~std::size_t{0} / 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fake.elsewhere = c.elsewhere;
    fake.step = c.step;
    fake.failAfter = ~0ull;
    fake.begun = fake.ended = 0;
    std::string got;
    {
      Stream st(fake.span);
      st.s.ahead = format::StreamAhead{nullptr, ahead::begin, ahead::await, ahead::end};
      ASSERT_TRUE(readInPattern(st, all.size(), {1, 5000, 32768, 200000}, &got));
      EXPECT_TRUE(got == all);
      EXPECT_TRUE(format::streamAtFrameBoundary(st.s));
      EXPECT_EQ(st.s.in.pos, fake.span.size());
      EXPECT_EQ(st.s.decoded, all.size());
      EXPECT_FALSE(st.readByte());
    }
    EXPECT_EQ(fake.begun, static_cast<int>(std::count(c.elsewhere.begin(), c.elsewhere.end(), true)));
    EXPECT_EQ(fake.ended, 1);
  }

  // Decoding frame 1 fails after 1234 of its bytes: those are read, then no more.
  fake.elsewhere = {false, true, true, true};
  fake.step = 1000;
  fake.failAfter = 1234;
  Stream st(fake.span);
  st.s.ahead = format::StreamAhead{nullptr, ahead::begin, ahead::await, ahead::end};
  const std::size_t good = fake.decoded[0].size() + 1234;
  std::string got(good, '\0');
  ASSERT_TRUE(st.read(&got[0], good));
  EXPECT_TRUE(got == all.substr(0, good));
  EXPECT_FALSE(st.readByte());
  EXPECT_TRUE(ZSTD_isError(st.s.lastResult));
}
