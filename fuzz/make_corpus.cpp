// Writes the fuzzers' seed corpora: one file per seed archive of seeds.cpp
// (each a whole attached data: "VOQ" + frames [+ trailer]) into the first
// directory, one file per seed image of stub_seeds.cpp into the second, and
// one file per seed index of index_seeds.cpp into the third.
//   make_corpus <archive directory> <stub directory> <index directory>
#include <cstdio>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "fuzz/index_seeds.h"
#include "fuzz/seeds.h"
#include "fuzz/stub_seeds.h"

namespace {
bool writeSeed(const std::string& dir, const std::string& name, const std::string& bytes) {
  const std::string path = dir + "/" + name;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) {
    std::perror(path.c_str());
    return false;
  }
  return true;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: make_corpus <archive directory> <stub directory> <index directory>\n");
    return 2;
  }
  for (int i = 1; i < argc; ++i) {
    if (mkdir(argv[i], 0777) != 0) {
      std::perror(argv[i]);
      return 1;
    }
  }
  std::vector<seeds::Seed> archives;
  std::vector<stubseeds::StubSeed> stubs;
  std::string error;
  if (!seeds::makeSeeds(&archives, &error) || !stubseeds::makeStubSeeds(&stubs, &error)) {
    std::fprintf(stderr, "make_corpus: %s\n", error.c_str());
    return 1;
  }
  for (const seeds::Seed& seed : archives) {
    if (!writeSeed(argv[1], seed.fileName, seed.attached)) return 1;
  }
  for (const stubseeds::StubSeed& seed : stubs) {
    if (!writeSeed(argv[2], seed.fileName, seed.image)) return 1;
  }
  for (const indexseeds::IndexSeed& seed : indexseeds::makeIndexSeeds()) {
    if (!writeSeed(argv[3], seed.fileName, seed.index)) return 1;
  }
  return 0;
}
