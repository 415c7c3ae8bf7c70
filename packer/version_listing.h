// The launcher's version information as `list` prints it: the numeric file
// and product versions, then every text field, one a line.
#pragma once

#include <string>
#include <vector>

#include "image/resource_tree.h"

namespace pack {

// The lines (each ending in "\n") for the launcher whose resources are
// `resources`: "version: none" when it carries no version information, a
// line saying why when it carries one that cannot be read.
std::string versionListing(const std::vector<image::ImageResource>& resources);

}  // namespace pack
