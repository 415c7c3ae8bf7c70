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

#include "image/image_headers.h"
#include "image/manifest_level.h"
#include "image/resource_tree.h"
#include "image/version_info.h"

namespace image {

// The optional header's subsystem values that matter here.
constexpr std::uint16_t kSubsystemWindowsGui = 2;
constexpr std::uint16_t kSubsystemWindowsConsole = 3;

// The subsystem field of any Windows image, 32- or 64-bit (it sits at the
// same offset in both optional headers). False when the bytes hold no
// image headers.
bool readSubsystem(const unsigned char* bytes, std::uint64_t size, std::uint16_t* subsystem);

// One image of an icon group: the group entry's description and the
// RT_ICON resource's bytes (pointing into the image's bytes).
struct GroupIcon {
  std::uint8_t width = 0;  // 0 stands for 256
  std::uint8_t height = 0;
  std::uint8_t colorCount = 0;
  std::uint16_t planes = 0;
  std::uint16_t bitCount = 0;
  const unsigned char* bytes = nullptr;
  std::uint32_t size = 0;
};

enum class Taken { kAbsent, kFound, kMalformed };

// The icons a launcher may take, from a program's icon group or an .ico
// file: at most this many images (the sizes Windows shows, 16 to 256
// pixels, are about a dozen, each in a few colour depths; the count field
// allows 65,535), of this many bytes in all (a 256-pixel 32-bit bitmap
// image is 264 KiB, the largest an icon needs). Each
// image is taken once: a group that names one icon twice, or an .ico
// whose images overlap, is refused, since 65,535 entries naming one 1 MiB
// icon would otherwise make the packer copy 64 GiB.
constexpr std::size_t kMaxIcons = 256;
constexpr std::uint64_t kMaxIconBytes = 16ull << 20;

// The first icon group in directory order (the one Explorer shows) and
// every icon it names, in the group's order. kMalformed with `error` set
// when the group is cut short, names an icon the image lacks or one icon
// twice, or passes kMaxIcons or kMaxIconBytes.
Taken readIconGroup(const std::vector<ImageResource>& resources, std::vector<GroupIcon>* icons, std::string* error);

// The first version resource, decoded.
Taken readProgramVersion(const std::vector<ImageResource>& resources, VersionInfo* info, std::string* error);

// The level the manifest the loader reads (RT_MANIFEST 1) requests; kAbsent
// also when the manifest requests none.
Taken readProgramLevel(const std::vector<ImageResource>& resources, ExecutionLevel* level);

}  // namespace image
