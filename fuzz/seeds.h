// The seed archives of the format-walk fuzzer, made by the packer's writer:
// make_corpus writes them to files, walk_regression checks that the scan
// lists each one exactly as it was written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "format/record_writer.h"

namespace seeds {

struct Seed {
  std::string fileName;                 // its file in the corpus directory
  std::string attached;                 // "VOQ" + frames [+ trailer]
  std::vector<format::Record> records;  // what a scan must find, in order
  std::uint64_t checksumMismatches;     // records written with a wrong stored checksum
  bool everyByteNeeded;                 // no trailer, no frame checksum, nothing
                                        // skippable at the end: every cut fails
};

// False with `error` set when zstd refuses to write one of them.
bool makeSeeds(std::vector<Seed>* out, std::string* error);

// The seed of several records in groups of this many bytes of contents,
// each a frame with its record table: the step's regression checks read it.
// As large as its largest record, so that each larger one is a group of its
// own and none is cut into pieces.
constexpr const char* kGroupsSeed = "groups-of-records";
constexpr std::uint64_t kGroupsSeedBytes = 32769;
// The same records in smaller groups, the larger ones cut into pieces.
constexpr std::uint64_t kPiecesSeedBytes = 8192;

}  // namespace seeds
