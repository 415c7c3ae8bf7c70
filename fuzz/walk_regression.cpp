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
#include <map>
#include <string>
#include <vector>

#include "bytes/little_endian.h"
#include "format/attached_format.h"
#include "format/hand_made_archive.h"
#include "format/record_table.h"
#include "format/attached_scan.h"
#include "format/frame_encoder.h"
#include "format/frame_walk.h"
#include "fuzz/regression_support.h"
#include "fuzz/seeds.h"

namespace {

using regression::expect;
using regression::throughFuzzTarget;

// Collects what a scan hands out.
struct Listing {
  std::vector<format::Record> records;
  std::vector<bool> matches;  // whether each one's existing file matched
};

bool listStart(void* context, const format::ScanRecord& record) {
  Listing& listing = *static_cast<Listing*>(context);
  listing.records.push_back({std::u16string(record.name, record.nameUnits), std::string()});
  listing.matches.push_back(record.existingMatches);
  return true;
}

bool listContents(void* context, const unsigned char* bytes, std::size_t count) {
  static_cast<Listing*>(context)->records.back().contents.append(reinterpret_cast<const char*>(bytes), count);
  return true;
}

// The scan's outcome code: what these checks compare.
format::Code walk(const std::string& attached, std::uint64_t limit, format::ScanTotals* totals,
                  Listing* listing = nullptr) {
  const format::ScanCalls calls = {listing, listStart, listContents, nullptr, format::ExistingFiles{nullptr, nullptr}};
  return format::scanAttachedData(attached.data(), attached.size(), limit, listing != nullptr ? &calls : nullptr,
                                  totals)
      .code;
}

std::string describe(format::Code result) { return result == format::kOk ? "complete" : format::outcomeName(result); }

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
    const format::Code result = walk(seed.attached, 0, &totals, &listing);
    expect(result == format::kOk, what + " walks to its end record, got: " + describe(result));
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
      const format::Code got = walk(shorter, 0, &totals);
      const format::Code want = cut < format::kHeaderBytes ? format::kBadHeader : format::kDecodeFailed;
      expect(got == want, what + " cut to " + std::to_string(cut) + " bytes: " + describe(got));
    }
  }
}

// The existing files of a stepping scan: each name's checksum, and how
// often the scan asked.
struct Disk {
  std::map<std::u16string, std::uint32_t> files;
  std::map<std::u16string, std::uint64_t> sizes;
  std::uint64_t asked = 0;
};

bool diskChecksum(void* context, std::uint64_t, const char16_t* name, std::size_t nameUnits, std::uint64_t size,
                  std::uint32_t* checksum) {
  Disk& disk = *static_cast<Disk*>(context);
  disk.asked += 1;
  const std::u16string key(name, nameUnits);
  const auto found = disk.files.find(key);
  if (found == disk.files.end() || disk.sizes[key] != size) return false;
  *checksum = found->second;
  return true;
}

// The disk that holds exactly `records`.
Disk diskOf(const std::vector<format::Record>& records) {
  Disk disk;
  for (const format::Record& r : records) {
    disk.files[r.name] = format::checksumOf(r.contents.data(), r.contents.size());
    disk.sizes[r.name] = r.contents.size();
  }
  return disk;
}

format::Code stepScan(const std::string& attached, Disk& disk, format::ScanTotals* totals, Listing* listing) {
  const format::ScanCalls calls = {listing, listStart, listContents, nullptr,
                                   format::ExistingFiles{&disk, diskChecksum}};
  return format::scanAttachedData(attached.data(), attached.size(), 0, &calls, totals).code;
}

// Where each record table and its data frame lie.
struct TablePlace {
  std::size_t at;
  std::size_t bytes;
  std::size_t frameBytes;
};

std::vector<TablePlace> tablesOf(const std::string& attached) {
  std::vector<TablePlace> places;
  const unsigned char* base = reinterpret_cast<const unsigned char*>(attached.data());
  format::FrameWalk frames = format::walkFrames(base, attached.size(), format::kHeaderBytes);
  while (format::nextFrame(frames)) {
    format::RecordTable table;
    if (format::readRecordTable(base + frames.at, attached.size() - frames.at, &table) == format::kOk) {
      places.push_back({static_cast<std::size_t>(frames.at), static_cast<std::size_t>(frames.bytes),
                        static_cast<std::size_t>(table.dataFrameBytes)});
    }
  }
  return places;
}

// Steps over the frames of the groups seed (the several records in four
// groups: app.exe, settings.ini and empty.txt; chunk-exact.bin;
// chunk-plus-one.bin; noise.bin) with disks and tables that differ from the
// archive in one place each: the frames and records that must be decoded
// are exactly those that differ, and every existing file is checksummed
// once, also when a table's check found it and the frame is decoded after all.
void checkSteps() {
  std::vector<seeds::Seed> all;
  std::string error;
  if (!seeds::makeSeeds(&all, &error)) return;  // reported by checkSeeds
  const seeds::Seed* seed = nullptr;
  for (const seeds::Seed& s : all) {
    if (s.fileName == seeds::kGroupsSeed) seed = &s;
  }
  if (seed == nullptr) {
    expect(false, "the groups seed is missing");
    return;
  }
  const std::vector<format::Record>& records = seed->records;
  const std::vector<TablePlace> tables = tablesOf(seed->attached);
  expect(tables.size() == 4, "the groups seed has four tables");
  if (tables.size() != 4) return;
  const TablePlace& second = tables[1];  // chunk-exact.bin alone

  auto changedDisk = [&](std::size_t index, bool missing) {
    Disk disk = diskOf(records);
    if (missing) {
      disk.files.erase(records[index].name);
    } else {
      disk.files[records[index].name] ^= 1;
    }
    return disk;
  };
  auto resizedDisk = [&](std::size_t index) {  // its checksum still the record's
    Disk disk = diskOf(records);
    disk.sizes[records[index].name] += 1;
    return disk;
  };
  auto resealed = [&](std::string attached, std::uint64_t frameBytes) {
    format::setTableFrameBytes(&attached[second.at], second.bytes, frameBytes);
    return attached;
  };
  std::string badChecksum = seed->attached;
  badChecksum[second.at + second.bytes - 1] ^= 0x01;
  std::string wrongName = seed->attached;
  wrongName[wrongName.find(std::string("c\0h\0u\0n\0k\0-\0e", 13), second.at)] = 'C';
  wrongName = resealed(wrongName, second.frameBytes);
  std::string endsEarly = seed->attached;
  endsEarly[second.at + 14] |= format::kTableEndsArchive;  // the flags
  endsEarly = resealed(endsEarly, second.frameBytes);
  // (With its trailer counting the bytes anew: a trailer that counts other
  // bytes doesn't end the attached data, so the last frame is decoded.)
  std::string twice = seed->attached.substr(0, second.at) + seed->attached.substr(second.at, second.bytes) +
                      seed->attached.substr(second.at, seed->attached.size() - format::kTrailerBytes - second.at);
  format::appendTrailerTo(twice);
  const std::string tableAfterEnd = seed->attached.substr(0, seed->attached.size() - format::kTrailerBytes) +
                                    seed->attached.substr(tables[0].at, tables[0].bytes);

  const struct {
    const char* what;
    std::string attached;
    Disk disk;
    std::vector<std::size_t> decoded;  // records read, by index
    std::vector<bool> matches;         // and whether each one's file matched
    std::uint64_t asked;               // checksums of existing files
  } cases[] = {
      {"every file in place", seed->attached, diskOf(records), {}, {}, 6},
      // Decoding stops after the group's last file that differs.
      {"the program changed", seed->attached, changedDisk(0, false), {0}, {false}, 6},
      {"a group's middle file changed", seed->attached, changedDisk(1, false), {0, 1}, {true, false}, 6},
      {"a group's last file changed", seed->attached, changedDisk(2, false), {0, 1, 2}, {true, true, false}, 6},
      {"a file of another size whose checksum holds", seed->attached, resizedDisk(1), {0, 1}, {true, false}, 6},
      {"the last file missing", seed->attached, changedDisk(5, true), {5}, {false}, 6},
      {"a table whose checksum fails", badChecksum, diskOf(records), {3}, {true}, 6},
      {"a table that states another frame size",
       resealed(seed->attached, second.frameBytes + 1),
       diskOf(records),
       {3},
       {true},
       6},
      {"a table that names another file", wrongName, diskOf(records), {3}, {true}, 7},
      {"a table that ends the archive too early", endsEarly, diskOf(records), {3}, {true}, 6},
      {"a table twice", twice, diskOf(records), {3}, {true}, 6},
      {"a table after the end record's frame", tableAfterEnd, diskOf(records), {}, {}, 6},
  };
  for (const auto& c : cases) {
    const std::string what = std::string("step, ") + c.what;
    throughFuzzTarget(c.attached);
    Disk disk = c.disk;
    Listing listing;
    format::ScanTotals totals;
    const format::Code result = stepScan(c.attached, disk, &totals, &listing);
    expect(result == format::kOk, what + ": complete, got: " + describe(result));
    expect(listing.records.size() == c.decoded.size(), what + ": records decoded");
    for (std::size_t i = 0; i < listing.records.size() && i < c.decoded.size(); ++i) {
      expect(listing.records[i].name == records[c.decoded[i]].name, what + ": record " + std::to_string(i));
      expect(listing.records[i].contents == records[c.decoded[i]].contents, what + ": contents " + std::to_string(i));
      expect(listing.matches[i] == c.matches[i], what + ": match of record " + std::to_string(i));
    }
    expect(totals.stepped.records + totals.stepped.recordsCut + listing.records.size() == records.size(),
           what + ": every record passed");
    const bool lastDecoded = !c.decoded.empty() && c.decoded.back() == records.size() - 1;
    expect(totals.stepped.endReached == !lastDecoded, what + ": the end stepped over unless its frame was decoded");
    expect(disk.asked == c.asked, what + ": files checksummed " + std::to_string(disk.asked) + " times");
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
  le::append32(frame, 0xFD2FB528u);
  frame.push_back(static_cast<char>(descriptor));
  frame += headerRest;
  const std::uint32_t blockHeader =
      1u /* last */ | (0u << 1) /* raw */ | (static_cast<std::uint32_t>(archive.size()) << 3);
  le::appendN(frame, blockHeader, 3);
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
  format::Code expected;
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
  le::append32(skippableTooLong, 0x184D2A5Fu);
  le::append32(skippableTooLong, 1000);
  skippableTooLong += "only ten b";
  const std::string zeros = record(u"zeros.bin", std::string(16u << 20, '\0')) + endRecord();
  const std::string endOnly = endRecord();

  return {
      {"empty input", "", 0, format::kBadHeader, 0},
      {"two bytes of the header", "VO", 0, format::kBadHeader, 0},
      {"wrong header", "VOX" + compressed(endOnly), 0, format::kBadHeader, 0},
      {"header without a span", withHeader(""), 0, format::kDecodeFailed, 0},
      {"a span that is no frame", withHeader("this is not zstd"), 0, format::kDecodeFailed, 0},
      {"archive without its end record", withHeader(compressed(oneRecord)), 0, format::kDecodeFailed, 0},
      {"archive without its end record, trailer behind", withHeader(compressed(oneRecord) + trailer), 0,
       format::kDecodeFailed, 0},
      {"bytes after the end record and after the frame are not read",
       withHeader(compressed(oneRecord + endOnly + "\xff\xff junk") + "junk, no frame"), 0, format::kOk, 1},
      {"window of 2^27 is accepted", withHeader(rawFrame(0x00, "\x88", oneRecord + endOnly)), 0, format::kOk, 1},
      {"window of 2^27 + 2^24 is refused", withHeader(rawFrame(0x00, "\x89", oneRecord + endOnly)), 0,
       format::kDecodeFailed, 0},
      {"window of 2^28 is refused", withHeader(rawFrame(0x00, "\x90", oneRecord + endOnly)), 0, format::kDecodeFailed,
       0},
      {"a frame that names a dictionary", withHeader(rawFrame(0x01, "\x58\x05", oneRecord + endOnly)), 0,
       format::kDecodeFailed, 0},
      {"wrong frame checksum", withHeader(checksummed), 0, format::kDecodeFailed, 0},
      {"skippable frame longer than the span", withHeader(skippableTooLong + compressed(endOnly)), 0,
       format::kDecodeFailed, 0},
      {"name of 1024 units without a 0 unit", withHeader(compressed(nameUnits(1024) + endOnly)), 0,
       format::kNameOverflow, 0},
      {"name of 1023 units and its 0 unit",
       withHeader(compressed(nameUnits(1023) + std::string(2, '\0') + std::string(8, '\0') +
                             std::string("\x01\0\0\0", 4) + endOnly)),
       0, format::kOk, 1},
      {"size larger than the data", withHeader(compressed(sizeBeyondData)), 0, format::kDecodeFailed, 0},
      {"size of 2^64 - 1", withHeader(compressed(hugeSize + "abc")), 0, format::kDecodeFailed, 0},
      {"cut inside the size field", withHeader(compressed(std::string("a\0\0\0\x05\0\0", 7))), 0, format::kDecodeFailed,
       0},
      {"cut inside the checksum field", withHeader(compressed(oneRecord.substr(0, 4 + 8 + 2))), 0,
       format::kDecodeFailed, 0},
      {"16 MiB of zeros stop at a bound of 4 MiB", withHeader(compressed(zeros)), 4u << 20, format::kLimitReached, 0},
      {"16 MiB of zeros walk through without a bound", withHeader(compressed(zeros)), 0, format::kOk, 1},
      {"20000 empty records stop at a bound of 64 KiB", withHeader(compressed(manyEmpty)), 1u << 16,
       format::kLimitReached, 0},
  };
}

void checkHostileCases() {
  for (const Case& c : hostileCases()) {
    throughFuzzTarget(c.attached);
    format::ScanTotals totals;
    const format::Code got = walk(c.attached, c.limit, &totals);
    expect(got == c.expected,
           std::string(c.name) + ": expected '" + describe(c.expected) + "', got '" + describe(got) + "'");
    if (got == format::kOk) expect(totals.records == c.records, std::string(c.name) + ": record count");
    if (got == format::kLimitReached) {
      expect(totals.decodedBytes <= c.limit, std::string(c.name) + ": decoded bytes within the bound");
    }
  }
}

// How the replayed inputs ended, by outcome code, at the fuzzer's bound.
std::uint64_t gReplayed[format::kCodeCount];

void replayOne(const std::string& input) {
  throughFuzzTarget(input);
  format::ScanTotals totals;
  gReplayed[walk(input, 4u << 20, &totals)] += 1;
}

// Inputs the fuzzer once found: each must pass through the target (which
// aborts on a wrong outcome) without a sanitizer finding.
void replay(const std::string& path) {
  std::vector<std::string> inputs;
  expect(regression::readInputs(path, &inputs), "reading " + path);
  for (const std::string& input : inputs) replayOne(input);
}

}  // namespace

int main(int argc, char** argv) {
  checkSeeds();
  checkSteps();
  checkHostileCases();
  for (int i = 1; i < argc; ++i) replay(argv[i]);
  for (int r = 0; r < format::kCodeCount; ++r) {
    if (gReplayed[r] != 0) {
      std::printf("replayed, %s: %llu\n", describe(static_cast<format::Code>(r)).c_str(),
                  static_cast<unsigned long long>(gReplayed[r]));
    }
  }
  return regression::finish("walk_regression");
}
