// Deterministic checks of the format walk, built with the sanitizers and run
// by ctest, so that a regression shows without waiting for the fuzzer to
// find it again:
//   - every seed archive walks to its end record and lists exactly the
//     records it was written with; cut short anywhere, it fails to decode;
//   - hostile inputs with known outcomes (the table below);
//   - every input also goes through the fuzz target itself, and so do the
//     files given on the command line (inputs the fuzzer once found).
//   walk_regression [file or directory]...
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "format/attached_format.h"
#include "format/attached_scan.h"
#include "format/attached_writer.h"
#include "fuzz/replay_inputs.h"
#include "fuzz/seeds.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

int gFailures = 0;

void expect(bool ok, const std::string& what) {
  if (ok) return;
  std::fprintf(stderr, "FAILED: %s\n", what.c_str());
  ++gFailures;
}

void throughFuzzTarget(const std::string& input) {
  LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
}

// Collects what a scan hands out.
struct Listing {
  std::vector<format::Record> records;
};

bool listStart(void* context, const format::ScanRecord& record) {
  static_cast<Listing*>(context)->records.push_back(
      {std::u16string(record.name, record.nameUnits), std::string()});
  return true;
}

bool listContents(void* context, const unsigned char* bytes, std::size_t count) {
  static_cast<Listing*>(context)->records.back().contents.append(reinterpret_cast<const char*>(bytes),
                                                                 count);
  return true;
}

format::ScanResult walk(const std::string& attached, std::uint64_t limit, format::ScanTotals* totals,
                     Listing* listing = nullptr) {
  const format::ScanCalls calls = {listing, listStart, listContents, nullptr};
  return format::scanAttachedData(attached.data(), attached.size(), limit,
                               listing != nullptr ? &calls : nullptr, totals);
}

std::string describe(format::ScanResult result) { return format::describeScanResult(result); }

void checkSeeds() {
  std::vector<seeds::Seed> all;
  std::string error;
  if (!seeds::makeSeeds(&all, &error)) {
    expect(false, "making the seeds: " + error);
    return;
  }
  for (const seeds::Seed& seed : all) {
    const std::string what = "seed " + seed.fileName;
    throughFuzzTarget(seed.attached);
    Listing listing;
    format::ScanTotals totals;
    const format::ScanResult result = walk(seed.attached, 0, &totals, &listing);
    expect(result == format::kScanComplete, what + " walks to its end record, got: " + describe(result));
    expect(listing.records.size() == seed.records.size(), what + ": record count");
    for (std::size_t i = 0; i < listing.records.size() && i < seed.records.size(); ++i) {
      expect(listing.records[i].name == seed.records[i].name, what + ": name of record " + std::to_string(i));
      expect(listing.records[i].contents == seed.records[i].contents,
             what + ": contents of record " + std::to_string(i));
    }
    expect(totals.checksumMismatches == seed.checksumMismatches, what + ": checksum mismatches");
    if (!seed.everyByteNeeded) continue;
    for (std::size_t cut = 0; cut < seed.attached.size(); ++cut) {
      const std::string shorter = seed.attached.substr(0, cut);
      const format::ScanResult got = walk(shorter, 0, &totals);
      const format::ScanResult want = cut < format::kHeaderBytes ? format::kScanBadHeader : format::kScanDecodeFailed;
      expect(got == want, what + " cut to " + std::to_string(cut) + " bytes: " + describe(got));
    }
  }
}

// Hand-made archives and frames.
std::string withHeader(const std::string& span) {
  return std::string(reinterpret_cast<const char*>(format::kHeader), format::kHeaderBytes) + span;
}

std::string compressed(const std::string& archive, bool checksum = false) {
  format::CompressOptions options;
  options.level = 3;
  options.checksum = checksum;
  std::string frames;
  std::string error;
  if (!format::compressArchive(archive, options, &frames, &error)) expect(false, "compressing: " + error);
  return frames;
}

// One zstd frame holding `archive` as a single raw block, with the frame
// header descriptor and the header bytes after it (window descriptor,
// dictionary id) given as they are.
std::string rawFrame(unsigned char descriptor, const std::string& headerRest, const std::string& archive) {
  std::string frame;
  format::appendLe32(frame, 0xFD2FB528u);
  frame.push_back(static_cast<char>(descriptor));
  frame += headerRest;
  const std::uint32_t blockHeader = 1u /* last */ | (0u << 1) /* raw */ |
                                    (static_cast<std::uint32_t>(archive.size()) << 3);
  for (int i = 0; i < 3; ++i) frame.push_back(static_cast<char>((blockHeader >> (8 * i)) & 0xFF));
  return frame + archive;
}

std::string record(const std::u16string& name, const std::string& contents) {
  std::string out;
  format::appendRecordHeader(out, name, contents.size(), format::checksumOf(contents.data(), contents.size()));
  return out + contents;
}

std::string endRecord() { return std::string(2, '\0'); }

std::string nameUnits(std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out += std::string("a\0", 2);
  return out;
}

struct Case {
  const char* name;
  std::string attached;
  std::uint64_t limit;  // 0: no bound
  format::ScanResult expected;
  std::uint64_t records;  // checked when the scan completes
};

std::vector<Case> hostileCases() {
  const std::string oneRecord = record(u"a", "x");
  std::string hugeSize;
  format::appendRecordHeader(hugeSize, u"a", ~0ull, 1);
  std::string sizeBeyondData;
  format::appendRecordHeader(sizeBeyondData, u"a", 100, 1);
  sizeBeyondData += std::string(10, 'x') + endRecord();
  std::string manyEmpty;
  for (int i = 0; i < 20000; ++i) manyEmpty += record(u"a", "");
  manyEmpty += endRecord();
  std::string checksummed = compressed(oneRecord + endRecord(), true);
  checksummed.back() = static_cast<char>(checksummed.back() ^ 0x01);
  std::string trailer;
  format::appendTrailer(trailer, 1000);
  std::string skippableTooLong;
  format::appendLe32(skippableTooLong, 0x184D2A5Fu);
  format::appendLe32(skippableTooLong, 1000);
  skippableTooLong += "only ten b";
  const std::string zeros = record(u"zeros.bin", std::string(16u << 20, '\0')) + endRecord();
  const std::string endOnly = endRecord();

  return {
      {"empty input", "", 0, format::kScanBadHeader, 0},
      {"two bytes of the header", "VO", 0, format::kScanBadHeader, 0},
      {"wrong header", "VOX" + compressed(endOnly), 0, format::kScanBadHeader, 0},
      {"header without a span", withHeader(""), 0, format::kScanDecodeFailed, 0},
      {"a span that is no frame", withHeader("this is not zstd"), 0, format::kScanDecodeFailed, 0},
      {"archive without its end record", withHeader(compressed(oneRecord)), 0, format::kScanDecodeFailed, 0},
      {"archive without its end record, trailer behind", withHeader(compressed(oneRecord) + trailer), 0,
       format::kScanDecodeFailed, 0},
      {"bytes after the end record and after the frame are not read",
       withHeader(compressed(oneRecord + endOnly + "\xff\xff junk") + "junk, no frame"), 0,
       format::kScanComplete, 1},
      {"window of 2^27 is accepted", withHeader(rawFrame(0x00, "\x88", oneRecord + endOnly)), 0,
       format::kScanComplete, 1},
      {"window of 2^27 + 2^24 is refused", withHeader(rawFrame(0x00, "\x89", oneRecord + endOnly)), 0,
       format::kScanDecodeFailed, 0},
      {"window of 2^28 is refused", withHeader(rawFrame(0x00, "\x90", oneRecord + endOnly)), 0,
       format::kScanDecodeFailed, 0},
      {"a frame that names a dictionary", withHeader(rawFrame(0x01, "\x58\x05", oneRecord + endOnly)), 0,
       format::kScanDecodeFailed, 0},
      {"wrong frame checksum", withHeader(checksummed), 0, format::kScanDecodeFailed, 0},
      {"skippable frame longer than the span", withHeader(skippableTooLong + compressed(endOnly)), 0,
       format::kScanDecodeFailed, 0},
      {"name of 1024 units without a 0 unit", withHeader(compressed(nameUnits(1024) + endOnly)), 0,
       format::kScanNameOverflow, 0},
      {"name of 1023 units and its 0 unit",
       withHeader(compressed(nameUnits(1023) + std::string(2, '\0') + std::string(8, '\0') +
                             std::string("\x01\0\0\0", 4) + endOnly)),
       0, format::kScanComplete, 1},
      {"size larger than the data", withHeader(compressed(sizeBeyondData)), 0, format::kScanDecodeFailed, 0},
      {"size of 2^64 - 1", withHeader(compressed(hugeSize + "abc")), 0, format::kScanDecodeFailed, 0},
      {"cut inside the size field", withHeader(compressed(std::string("a\0\0\0\x05\0\0", 7))), 0,
       format::kScanDecodeFailed, 0},
      {"cut inside the checksum field", withHeader(compressed(oneRecord.substr(0, 4 + 8 + 2))), 0,
       format::kScanDecodeFailed, 0},
      {"16 MiB of zeros stop at a bound of 4 MiB", withHeader(compressed(zeros)), 4u << 20,
       format::kScanLimitReached, 0},
      {"16 MiB of zeros walk through without a bound", withHeader(compressed(zeros)), 0, format::kScanComplete,
       1},
      {"20000 empty records stop at a bound of 64 KiB", withHeader(compressed(manyEmpty)), 1u << 16,
       format::kScanLimitReached, 0},
  };
}

void checkHostileCases() {
  for (const Case& c : hostileCases()) {
    throughFuzzTarget(c.attached);
    format::ScanTotals totals;
    const format::ScanResult got = walk(c.attached, c.limit, &totals);
    expect(got == c.expected, std::string(c.name) + ": expected '" + describe(c.expected) + "', got '" +
                                  describe(got) + "'");
    if (got == format::kScanComplete) expect(totals.records == c.records, std::string(c.name) + ": record count");
    if (got == format::kScanLimitReached) {
      expect(totals.decodedBytes <= c.limit, std::string(c.name) + ": decoded bytes within the bound");
    }
  }
}

// How the replayed inputs ended, by ScanResult, at the fuzzer's bound.
std::uint64_t gReplayed[format::kScanStopped + 1];

void replayOne(const std::string& input) {
  throughFuzzTarget(input);
  format::ScanTotals totals;
  gReplayed[walk(input, 4u << 20, &totals)] += 1;
}

// Inputs the fuzzer once found: each must pass through the target (which
// aborts on a wrong outcome) without a sanitizer finding.
void replay(const std::string& path) {
  std::vector<std::string> inputs;
  expect(replayinputs::readInputs(path, &inputs), "reading " + path);
  for (const std::string& input : inputs) replayOne(input);
}

}  // namespace

int main(int argc, char** argv) {
  checkSeeds();
  checkHostileCases();
  for (int i = 1; i < argc; ++i) replay(argv[i]);
  for (int r = format::kScanComplete; r <= format::kScanStopped; ++r) {
    if (gReplayed[r] != 0) {
      std::printf("replayed, %s: %llu\n", describe(static_cast<format::ScanResult>(r)).c_str(),
                  static_cast<unsigned long long>(gReplayed[r]));
    }
  }
  if (gFailures != 0) {
    std::fprintf(stderr, "walk_regression: %d check(s) failed\n", gFailures);
    return 1;
  }
  std::printf("walk_regression: all checks passed\n");
  return 0;
}
