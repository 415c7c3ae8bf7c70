// What the portable tests ask of their fixtures, on this machine: the
// launcher stub's bytes from the file ctest names in ORMIX_STUB_FILE.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/stub_bytes.h"

namespace testsupport {

std::string stubBytes() {
  const char* path = std::getenv("ORMIX_STUB_FILE");
  std::ifstream in(path != nullptr ? path : "", std::ios::binary);
  if (!in) {
    ADD_FAILURE() << "cannot read the stub '" << (path != nullptr ? path : "") << "' (ORMIX_STUB_FILE)";
    return std::string();
  }
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace testsupport
