// The seed images of the stub-image fuzzer: small 64-bit images made from
// scratch (a code section, a resource section, a relocation section behind
// it or none) and written through the image writer with a launcher's kinds
// of resources, one of them with a certificate table appended.
// make_stub_corpus writes them to files; stub_regression checks them.
#pragma once

#include <string>
#include <vector>

namespace stubseeds {

struct StubSeed {
  std::string fileName;  // its file in the corpus directory
  std::string image;     // the whole file
};

// False with `error` set when the writer refuses to make one of them.
bool makeStubSeeds(std::vector<StubSeed>* out, std::string* error);

}  // namespace stubseeds
