// The extraction directory's index as the packer's tools print it: the
// line `list` shows for what a launcher records for its index (the reuse
// check and its identities, from the settings resource), and the whole of
// an index file, which `index` prints.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/resource_tree.h"

namespace pack {

// One line (ending in "\n") for the launcher whose resources are
// `resources`: "index: reuse check content; application ..., archive ...,
// version ...", or that it records no identity and so keeps no index.
std::string indexSettingsListing(const std::vector<image::ImageResource>& resources);

// The index in `bytes`: its header's fields, a line a record, and a count.
// False with `problem` set (a phrase) when it is no sound index.
bool indexListing(const unsigned char* bytes, std::uint64_t size, std::string* text, std::string* problem);

}  // namespace pack
