// .ico parsing (see icon_file.h).
#include "packer/icon_file.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "bytes/little_endian.h"
#include "format/attached_format.h"

namespace pack {

namespace {
std::uint16_t le16(const std::string& b, std::size_t at) {
  return le::read16(reinterpret_cast<const unsigned char*>(b.data()) + at);
}

constexpr unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
constexpr std::uint32_t kBitmapInfoHeaderBytes = 40;

// An image is a PNG stream or a DIB that starts with a BITMAPINFOHEADER.
bool plausibleImage(const std::string& data) {
  if (data.size() >= sizeof kPngSignature && std::memcmp(data.data(), kPngSignature, sizeof kPngSignature) == 0) {
    return true;
  }
  return data.size() >= kBitmapInfoHeaderBytes &&
         le::read32(reinterpret_cast<const unsigned char*>(data.data())) == kBitmapInfoHeaderBytes;
}
}  // namespace

bool parseIconFile(const std::string& bytes, std::vector<image::IconImage>* images, std::string* error) {
  images->clear();
  if (bytes.size() < kIconDirBytes) {
    *error = "too short for an icon file header";
    return false;
  }
  if (le16(bytes, 0) != 0 || le16(bytes, 2) != 1) {
    *error = "no icon file header (expected reserved 0 and type 1)";
    return false;
  }
  const std::size_t count = le16(bytes, 4);
  if (count == 0) {
    *error = "the icon file holds no image";
    return false;
  }
  if (count > image::kMaxIcons) {
    *error = "the icon file holds " + std::to_string(count) + " images, more than " + std::to_string(image::kMaxIcons);
    return false;
  }
  if (bytes.size() < kIconDirBytes + count * kIconFileEntryBytes) {
    *error = "the icon directory runs past the end of the file";
    return false;
  }
  // Each image is copied once: images that share bytes are refused (a
  // writer lays them one after the other), and all of them together stay
  // within the budget.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> spans;  // offset, end
  std::uint64_t taken = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t e = kIconDirBytes + i * kIconFileEntryBytes;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data()) + e;
    const std::uint32_t size = le::read32(p + 8);
    const std::uint32_t offset = le::read32(p + 12);
    const std::string which = "image " + std::to_string(i + 1) + " of " + std::to_string(count);
    if (size == 0 || offset > bytes.size() || size > bytes.size() - offset) {
      *error = which + " lies outside the file";
      return false;
    }
    taken += size;
    if (taken > image::kMaxIconBytes) {
      *error = "the icon file's images come to more than " + std::to_string(image::kMaxIconBytes >> 20) + " MiB";
      return false;
    }
    spans.emplace_back(offset, std::uint64_t{offset} + size);
  }
  std::sort(spans.begin(), spans.end());
  for (std::size_t i = 1; i < spans.size(); ++i) {
    if (spans[i].first < spans[i - 1].second) {
      *error = "two of the icon file's images share bytes";
      return false;
    }
  }
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t e = kIconDirBytes + i * kIconFileEntryBytes;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data()) + e;
    image::IconImage icon;
    icon.width = p[0];
    icon.height = p[1];
    icon.colorCount = p[2];
    icon.planes = le16(bytes, e + 4);
    icon.bitCount = le16(bytes, e + 6);
    icon.data = bytes.substr(le::read32(p + 12), le::read32(p + 8));
    if (!plausibleImage(icon.data)) {
      *error = "image " + std::to_string(i + 1) + " of " + std::to_string(count) + " is neither a PNG nor a bitmap";
      images->clear();
      return false;
    }
    images->push_back(std::move(icon));
  }
  return true;
}

}  // namespace pack
