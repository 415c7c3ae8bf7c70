// The exact-amount stream reader over in-memory spans: how the frames of a
// span are laid out never changes the bytes read, requests meet the edges of
// the decoded buffer correctly, and spans that cannot give the bytes asked
// for fail instead of hanging.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "format/attached_format.h"
#include "format/stream_reader.h"
#include "tests/foundation/frames.h"

namespace {

constexpr std::size_t kBuffer = format::kOutputBytes;

struct Stream {
  format::ArchiveStream s{};
  std::string span;  // kept alive: the reader works in place
  explicit Stream(std::string bytes) : span(std::move(bytes)) {
    EXPECT_EQ(format::streamOpen(s, span.data(), span.size()), format::kStreamOpened);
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
bool readInPattern(Stream& st, std::size_t total, const std::vector<std::size_t>& pattern,
                   std::string* out) {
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
  EXPECT_EQ(st.s.out.size, 0u);
  EXPECT_FALSE(st.readByte());

  // Halfway through a good span: nothing moves either.
  Stream good(frames::compressed(patterned(3 * kBuffer, 1)));
  std::string part(1000, '\0');
  ASSERT_TRUE(good.read(&part[0], part.size()));
  const format::ArchiveStream before = good.s;
  EXPECT_TRUE(good.read(nullptr, 0));
  EXPECT_EQ(good.s.in.pos, before.in.pos);
  EXPECT_EQ(good.s.out.pos, before.out.pos);
  EXPECT_EQ(good.s.out.size, before.out.size);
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
      {"one frame, trailer", [&] {
         const std::string f = frames::compressed(archive);
         return f + trailerFor(frames::attached(f));
       }},
      {"one frame, bytes that are no frame", [&] { return frames::compressed(archive) + "garbage!"; }},
      {"raw blocks", [&] { return frames::rawFrame(archive); }},
      {"two frames split inside a buffer", [&] {
         return frames::compressed(archive.substr(0, kBuffer + 5)) +
                frames::compressed(archive.substr(kBuffer + 5));
       }},
      {"skippable frames around", [&] {
         return frames::skippableFrame("a") + frames::compressed(archive) + frames::skippableFrame("");
       }},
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
      ASSERT_TRUE(readInPattern(st, archive.size(), pattern.sizes, &got))
          << layout.name << " / " << pattern.name;
      EXPECT_TRUE(got == archive) << layout.name << " / " << pattern.name;
      EXPECT_FALSE(st.readByte()) << layout.name << " / " << pattern.name << ": read past the end";
    }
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
