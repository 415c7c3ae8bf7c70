// The launcher's start settings as `list` prints them: whether it shows a
// progress window (after how long, with which splash image) and an error
// dialog, from its settings resource and splash resource.
#pragma once

#include <cstdint>
#include <string>

namespace pack {

// One line (ending in "\n") for the launcher whose file's bytes are `file`.
std::string settingsListing(const unsigned char* file, std::uint64_t size);

}  // namespace pack
