// The launcher's start settings as `list` prints them: whether it shows a
// progress window (after how long, with which splash image) and an error
// dialog, from its settings resource and splash resource.
#pragma once

#include <string>
#include <vector>

#include "image/resource_tree.h"

namespace pack {

// One line (ending in "\n") for the launcher whose resources are
// `resources`. A console launcher (`console`) shows neither a window nor a
// box, whatever its settings say, and its line says so.
std::string settingsListing(const std::vector<image::ImageResource>& resources, bool console = false);

}  // namespace pack
