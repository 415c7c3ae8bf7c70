// The launcher's start settings as `list` prints them: whether it shows a
// progress window (after how long, with which splash image) and an error
// dialog, from its settings resource and splash resource.
#pragma once

#include <string>
#include <vector>

#include "image/resource_tree.h"

namespace pack {

// One line (ending in "\n") for the launcher whose resources are
// `resources`.
std::string settingsListing(const std::vector<image::ImageResource>& resources);

}  // namespace pack
