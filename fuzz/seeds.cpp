// The seed archives (see seeds.h). Kept small so that each stays well under
// the fuzzer's input length; contents that must be long are repetitive.
#include "fuzz/seeds.h"

#include <zstd.h>

#include "bytes/little_endian.h"
#include "format/attached_format.h"
#include "format/hand_made_archive.h"

namespace seeds {
namespace {

// Bytes that zstd can't shrink, so that raw blocks appear too.
std::string noise(std::size_t n, std::uint32_t state) {
  std::string out(n, '\0');
  for (char& c : out) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    c = static_cast<char>(state & 0xFF);
  }
  return out;
}

std::string pattern(std::size_t n, const std::string& unit) {
  std::string out;
  while (out.size() < n) out += unit;
  out.resize(n);
  return out;
}

// 1023 units, the longest name the format allows, with a few directories,
// non-ASCII letters and a surrogate pair.
std::u16string longestName() {
  std::u16string name = u"d\u00fcr\\\U0001F600\\";
  while (name.size() < format::kMaxNameUnits) name += u'x';
  return name;
}

// One frame whose first block ends after `firstBlock` archive bytes: the
// record it cuts straddles two blocks, each decoded by a call of its own,
// and the blocks after it fall at odd places of the reader's window. zstd's
// compressor makes every other block a power of two, so only such an early
// block end (a flush) shows it.
bool frameWithEarlyBlockEnd(const std::string& archive, std::size_t firstBlock, std::string* frame,
                            std::string* error) {
  ZSTD_CCtx* context = ZSTD_createCCtx();
  if (context == nullptr) {
    *error = "out of memory";
    return false;
  }
  ZSTD_CCtx_setParameter(context, ZSTD_c_compressionLevel, 19);
  frame->assign(ZSTD_compressBound(archive.size()) + 1024, '\0');
  ZSTD_outBuffer out = {&(*frame)[0], frame->size(), 0};
  ZSTD_inBuffer first = {archive.data(), firstBlock, 0};
  ZSTD_inBuffer rest = {archive.data() + firstBlock, archive.size() - firstBlock, 0};
  std::size_t left = 1;
  while (left != 0 && !ZSTD_isError(left)) left = ZSTD_compressStream2(context, &out, &first, ZSTD_e_flush);
  left = ZSTD_isError(left) ? left : 1;
  while (left != 0 && !ZSTD_isError(left)) left = ZSTD_compressStream2(context, &out, &rest, ZSTD_e_end);
  ZSTD_freeCCtx(context);
  if (ZSTD_isError(left)) {
    *error = std::string("zstd failed: ") + ZSTD_getErrorName(left);
    return false;
  }
  frame->resize(out.pos);
  return true;
}

struct Plan {
  const char* fileName;
  std::vector<format::Record> records;
  format::CompressOptions options;
};

// Solid unless `groupBytes` is given.
format::CompressOptions options(int level, std::uint64_t frameBytes, bool checksum, bool trailer, int windowLog = 27,
                                std::uint64_t groupBytes = 0) {
  format::CompressOptions o;
  o.level = level;
  o.groupBytes = groupBytes;
  o.frameBytes = frameBytes;
  o.checksum = checksum;
  o.trailer = trailer;
  o.windowLog = windowLog;
  return o;
}

void add(std::vector<Seed>* out, const char* fileName, const std::string& attached,
         const std::vector<format::Record>& records, std::uint64_t mismatches, bool everyByteNeeded) {
  out->push_back(Seed{fileName, attached, records, mismatches, everyByteNeeded});
}

}  // namespace

bool makeSeeds(std::vector<Seed>* out, std::string* error) {
  out->clear();
  const std::string exe = "MZ" + pattern(600, "program text ");
  const std::vector<format::Record> several = {
      {u"app.exe", exe},
      {u"lib\\data\\settings.ini", "[main]\r\nanswer=42\r\n"},
      {u"empty.txt", ""},
      {u"chunk-exact.bin", pattern(format::kChunkBytes, "0123456789abcdef")},
      {u"chunk-plus-one.bin", pattern(format::kChunkBytes + 1, "ab")},
      {u"noise.bin", noise(1500, 0x9E3779B9u)},
  };
  const std::vector<format::Record> small = {{u"app.exe", "MZ tiny"}, {u"a\\b.txt", "bee"}, {u"zero", ""}};

  const std::vector<Plan> plans = {
      {"one-record", {{u"app.exe", exe}}, options(19, 0, false, true)},
      {"several-records", several, options(3, 0, false, true)},
      {"several-records-no-trailer", several, options(19, 0, false, false)},
      {"zero-records", {}, options(3, 0, false, true)},
      {"zero-records-no-trailer", {}, options(3, 0, false, false)},
      // A frame every 5 archive bytes: frame ends fall inside names, sizes
      // and checksums alike.
      {"frame-every-5-bytes", small, options(1, 5, false, false)},
      {"checksummed-frames", small, options(3, 16, true, true)},
      // More than the stream's 131072-byte buffer: decodes that fill it.
      {"larger-than-output-buffer",
       {{u"big.bin", pattern(300000, "xyz")}, {u"after", "tail"}},
       options(19, 0, false, false, 10)},
      {"longest-name", {{longestName(), "x"}, {u"\u00e9t\u00e9.txt", "summer"}}, options(19, 0, false, true)},
      // Groups with record tables, as the packer writes them by default.
      {kGroupsSeed, several, options(3, 0, true, true, 27, kGroupsSeedBytes)},
      {"groups-with-pieces", several, options(3, 0, true, true, 27, kPiecesSeedBytes)},
      {"groups-tiny-no-trailer", small, options(3, 0, false, false, 27, 1)},
      {"groups-zero-records", {}, options(3, 0, true, true, 27, kGroupsSeedBytes)},
  };
  for (const Plan& p : plans) {
    std::string attached;
    if (!format::buildAttachedData(p.records, p.options, &attached, error)) return false;
    add(out, p.fileName, attached, p.records, 0, !p.options.trailer && !p.options.checksum);
  }

  // A stored checksum that doesn't match its contents still walks to the end;
  // only the count of mismatches shows it.
  {
    std::string archive;
    format::appendRecordHeader(archive, u"wrong-checksum.txt", 5, 0x12345678u);
    archive += "hello";
    format::appendEndRecord(archive);
    std::string frames;
    if (!format::compressArchive(archive, options(3, 0, false, false), &frames, error)) return false;
    add(out, "stored-checksum-mismatch", format::wrapAttachedData(frames, false), {{u"wrong-checksum.txt", "hello"}}, 1,
        true);
  }

  {
    // 1000 bytes, then exactly one full block: the first record's header
    // is 32 bytes, the second's 40, the end record 2.
    const std::vector<format::Record> records = {{u"first.bin", pattern(1000 - 32, "a")},
                                                 {u"straddles.bin", pattern(format::kOutputBytes - 40 - 2, "bc")}};
    const std::string archive = format::buildArchive(records);
    if (archive.size() != 1000 + format::kOutputBytes) {
      *error = "the straddling seed is not laid out as meant";
      return false;
    }
    std::string frame;
    if (!frameWithEarlyBlockEnd(archive, 1000, &frame, error)) return false;
    add(out, "block-straddles-output-buffer", format::wrapAttachedData(frame, false), records, 0, true);
  }

  // Skippable frames before and between the frames add no bytes.
  {
    const std::string archive = format::buildArchive(small);
    const std::size_t half = archive.size() / 2;
    std::string first;
    std::string second;
    if (!format::compressArchive(archive.substr(0, half), options(3, 0, false, false), &first, error) ||
        !format::compressArchive(archive.substr(half), options(3, 0, false, false), &second, error)) {
      return false;
    }
    std::string skippable;
    le::append32(skippable, 0x184D2A50u);  // the first of the 16 skippable magics
    le::append32(skippable, 4);
    skippable += "skip";
    add(out, "skippable-frames", format::wrapAttachedData(skippable + first + skippable + second, false), small, 0,
        true);
  }
  return true;
}

}  // namespace seeds
