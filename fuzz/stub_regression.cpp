// Deterministic checks of the stub-image reader and writer, built with the
// sanitizers and run by ctest beside the walk's:
//   - every seed image reads, and written with new resources reads back
//     (the fuzz target's own checks, which abort on a wrong outcome);
//   - every seed cut short anywhere, and with any one header byte set to
//     0xFF, goes through the target without a finding;
//   - so do the files given on the command line (inputs the fuzzer found).
//   stub_regression [file or directory]...
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/regression_support.h"
#include "fuzz/stub_seeds.h"
#include "image/image_headers.h"
#include "image/resource_tree.h"

namespace {

using regression::expect;
using regression::throughFuzzTarget;

// The headers of a seed image: the first file-alignment's worth.
constexpr std::size_t kSeedHeaderBytes = 512;

void checkSeeds() {
  std::vector<stubseeds::StubSeed> seeds;
  std::string error;
  expect(stubseeds::makeStubSeeds(&seeds, &error), "making the seeds: " + error);
  for (const stubseeds::StubSeed& seed : seeds) {
    image::PeImage pe;
    std::vector<image::ImageResource> resources;
    image::Outcome refused;
    expect(image::readPeImage(reinterpret_cast<const unsigned char*>(seed.image.data()), seed.image.size(), &pe,
                              &refused) &&
               image::readResources(pe, &resources, &refused),
           seed.fileName + " reads: " + image::outcomeText(refused));
    throughFuzzTarget(seed.image);
    for (std::size_t cut = 0; cut < seed.image.size(); ++cut) throughFuzzTarget(seed.image.substr(0, cut));
    for (std::size_t at = 0; at < kSeedHeaderBytes && at < seed.image.size(); ++at) {
      std::string changed = seed.image;
      changed[at] = '\xff';
      throughFuzzTarget(changed);
    }
  }
  expect(seeds.size() >= 4, "four seeds or more");
}

}  // namespace

int main(int argc, char** argv) {
  checkSeeds();
  return regression::replayThenFinish(argc, argv, "stub_regression");
}
