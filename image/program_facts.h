// What a launcher takes over from the program it starts, read from that
// program's image: its subsystem (console or window), its version
// information, its icon group with the icons it names, and the execution
// level its manifest requests. The launcher then looks and behaves like
// the program in Explorer, in cmd and to the system's elevation check.
// Portable C++, no system calls.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/icon_group.h"
#include "image/image_headers.h"
#include "image/manifest_level.h"
#include "image/resource_tree.h"
#include "image/version_info.h"

namespace image {

// The optional header's subsystem values that matter here.
constexpr std::uint16_t kSubsystemWindowsGui = 2;
constexpr std::uint16_t kSubsystemWindowsConsole = 3;

// The subsystem field of any Windows image, 32- or 64-bit (it sits at the
// same offset in both optional headers), found through readImageHeaders
// alone, so that a program whose sections cannot be read still gives it.
// False when the bytes hold no image headers.
bool readSubsystem(const unsigned char* bytes, std::uint64_t size, std::uint16_t* subsystem);

// Whether the program carries the thing asked for; why it could not be read,
// when malformed, in the outcome.
enum class Presence { kAbsent, kFound, kMalformed };

// The first icon group in directory order (the one Explorer shows) and
// every icon it names (copied), in the group's order. kMalformed with
// `outcome` set when the group is cut short, names an icon the image lacks
// or one icon twice, or passes kMaxIcons or kMaxIconBytes.
Presence readIconGroup(const std::vector<ImageResource>& resources, std::vector<IconImage>* icons, Outcome* outcome);

// Whether a 64-bit image holds ARM64 code beside x64 code: an ARM64EC
// program (its machine field says x64) or an ARM64X one (ARM64). Both have
// a CHPE metadata pointer in their load configuration, which plain x64 and
// ARM64 images leave at 0 or do without. False too when the load
// configuration is missing, lies outside the sections or is cut short.
bool holdsHybridCode(const PeImage& image);

// The first version resource, decoded.
Presence readProgramVersion(const std::vector<ImageResource>& resources, VersionInfo* info, Outcome* outcome);

// The level the manifest the loader reads (RT_MANIFEST 1) requests; kAbsent
// also when the manifest requests none.
Presence readProgramLevel(const std::vector<ImageResource>& resources, ExecutionLevel* level);

}  // namespace image
