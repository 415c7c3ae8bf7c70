// The launcher's version information as `list` prints it: the numeric file
// and product versions, then every text field, one a line.
#pragma once

#include <string>

namespace pack {

// The lines (each ending in "\n") for the launcher at `exe`; "version: none"
// when it carries no version information, a line saying why when it
// carries one that cannot be read.
std::string versionListing(const std::wstring& exe);

}  // namespace pack
