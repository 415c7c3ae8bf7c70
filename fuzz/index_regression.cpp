// Deterministic checks of the index reader, built with the sanitizers and
// run by ctest beside the walk's:
//   - every seed reads as sound with its records (and passes the fuzz
//     target's own checks, which abort on a wrong outcome);
//   - every seed cut short anywhere, and with any one byte changed, goes
//     through the target without a finding and never reads as sound;
//   - so do the files given on the command line (inputs the fuzzer found).
//   index_regression [file or directory]...
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "format/dir_index.h"
#include "fuzz/index_seeds.h"
#include "fuzz/regression_support.h"

namespace {

using regression::expect;
using regression::throughFuzzTarget;

format::Code read(const std::string& bytes) {
  format::IndexView view;
  return format::readIndex(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), &view);
}

void checkSeeds() {
  const std::vector<indexseeds::IndexSeed> seeds = indexseeds::makeIndexSeeds();
  for (const indexseeds::IndexSeed& seed : seeds) {
    expect(read(seed.index) == format::kOk, seed.fileName + " reads as sound");
    throughFuzzTarget(seed.index);
    for (std::size_t cut = 0; cut < seed.index.size(); ++cut) {
      const std::string shorter = seed.index.substr(0, cut);
      throughFuzzTarget(shorter);
      expect(read(shorter) != format::kOk, seed.fileName + " cut to " + std::to_string(cut) + " bytes");
    }
    for (std::size_t at = 0; at < seed.index.size(); ++at) {
      std::string changed = seed.index;
      changed[at] = static_cast<char>(changed[at] ^ 0xFF);
      throughFuzzTarget(changed);
      expect(read(changed) != format::kOk, seed.fileName + " changed at " + std::to_string(at));
    }
  }
  expect(seeds.size() >= 4, "four seeds or more");
}

}  // namespace

int main(int argc, char** argv) {
  checkSeeds();
  return regression::replayThenFinish(argc, argv, "index_regression");
}
