// The seed indexes of the index fuzzer: extraction-directory indexes
// written by format/dir_index's own writer, complete and incomplete, empty
// and with records (nested names, the longest name, a version identifier
// at its bound, unknown stamps). make_corpus writes them to files;
// index_regression checks them.
#pragma once

#include <string>
#include <vector>

namespace indexseeds {

struct IndexSeed {
  std::string fileName;  // its file in the corpus directory
  std::string index;     // the whole file
};

std::vector<IndexSeed> makeIndexSeeds();

}  // namespace indexseeds
