// The launcher's version information as `list` prints it: the numeric file
// and product versions, then every text field, one a line.
#pragma once

#include <cstdint>
#include <string>

namespace pack {

// The lines (each ending in "\n") for the launcher whose file's bytes are
// `file`: "version: none" when it carries no version information, a line
// saying why when it carries one that cannot be read.
std::string versionListing(const unsigned char* file, std::uint64_t size);

}  // namespace pack
