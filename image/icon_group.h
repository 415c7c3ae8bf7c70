// Icons as a launcher carries them: the one type for an icon image, whether
// it comes from a program's icon group or from an .ico file, the limits on
// how many of them a launcher takes, and the RT_GROUP_ICON resource that
// names them. Portable C++, no system calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace image {

// One image of an icon: its entry's description (the same fields in an
// icon group and in an .ico directory) and its bytes, a PNG stream or a
// BITMAPINFOHEADER with pixels and mask.
struct IconImage {
  std::uint8_t width = 0;  // 0 stands for 256
  std::uint8_t height = 0;
  std::uint8_t colorCount = 0;
  std::uint16_t planes = 0;
  std::uint16_t bitCount = 0;
  std::string data;
};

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

// The icon group resource: a 6-byte header (reserved, type 1, count) and
// 14-byte entries (width, height, colours, reserved, planes, bits per
// pixel, bytes, the RT_ICON id).
constexpr std::size_t kIconGroupHeaderBytes = 6;
constexpr std::size_t kIconGroupEntryBytes = 14;
constexpr std::uint16_t kIconGroupTypeIcon = 1;

// The RT_GROUP_ICON resource for `images` stored as RT_ICON resources 1, 2,
// ... in order (at most kMaxIcons of them, so every id fits).
std::string buildIconGroup(const std::vector<IconImage>& images);

}  // namespace image
