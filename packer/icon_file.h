// Icon files (.ico) taken apart into the images that become RT_ICON
// resources, and the RT_GROUP_ICON directory that names them. Portable: the
// resource calls themselves live in stub_writer.cpp.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pack {

struct IconImage {
  std::uint8_t width = 0;    // 0 stands for 256
  std::uint8_t height = 0;
  std::uint8_t colorCount = 0;
  std::uint16_t planes = 0;
  std::uint16_t bitCount = 0;
  std::string data;          // PNG stream or BITMAPINFOHEADER + pixels + mask
};

// Header and directory entry of an .ico file; entry of a group resource.
constexpr std::size_t kIconDirBytes = 6;
constexpr std::size_t kIconFileEntryBytes = 16;
constexpr std::size_t kIconGroupEntryBytes = 14;

// Splits an .ico file into its images. False with `error` saying what is
// wrong when the bytes are no well-formed icon file.
bool parseIconFile(const std::string& bytes, std::vector<IconImage>* images, std::string* error);

// The RT_GROUP_ICON resource for `images` stored as RT_ICON resources 1, 2,
// ... in order (an .ico's count is 16 bits, so every id fits).
std::string buildIconGroup(const std::vector<IconImage>& images);

}  // namespace pack
