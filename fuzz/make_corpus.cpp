// Writes the fuzzer's seed corpus: one file per seed archive of seeds.cpp,
// each a whole attached data ("VOQ" + frames [+ trailer]).
//   make_corpus <directory>
#include <cstdio>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "fuzz/seeds.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_corpus <directory>\n");
    return 2;
  }
  const std::string dir = argv[1];
  if (mkdir(dir.c_str(), 0777) != 0) {
    std::perror(dir.c_str());
    return 1;
  }
  std::vector<seeds::Seed> all;
  std::string error;
  if (!seeds::makeSeeds(&all, &error)) {
    std::fprintf(stderr, "make_corpus: %s\n", error.c_str());
    return 1;
  }
  for (const seeds::Seed& seed : all) {
    const std::string path = dir + "/" + seed.fileName;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr || std::fwrite(seed.attached.data(), 1, seed.attached.size(), f) != seed.attached.size() ||
        std::fclose(f) != 0) {
      std::perror(path.c_str());
      return 1;
    }
  }
  return 0;
}
