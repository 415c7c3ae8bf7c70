// Icon files (.ico) taken apart into the images that become the launcher's
// RT_ICON resources (image::IconImage, the one icon type; image/icon_group.h
// also makes the RT_GROUP_ICON directory that names them). Portable.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/icon_group.h"

namespace pack {

// Header and directory entry of an .ico file.
constexpr std::size_t kIconDirBytes = 6;
constexpr std::size_t kIconFileEntryBytes = 16;
// The most of an .ico file that is read: its header, the most entries
// taken and the most bytes of images taken (image/icon_group.h). A larger
// file holds more than would be taken, and is refused before it is read
// further.
constexpr std::uint64_t kMaxIconFileBytes =
    kIconDirBytes + image::kMaxIcons * kIconFileEntryBytes + image::kMaxIconBytes;

// Splits an .ico file into its images. False with `error` saying what is
// wrong when the bytes are no well-formed icon file.
bool parseIconFile(const std::string& bytes, std::vector<image::IconImage>* images, std::string* error);

}  // namespace pack
