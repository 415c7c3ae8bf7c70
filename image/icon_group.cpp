// The icon group resource (see icon_group.h).
#include "image/icon_group.h"

#include "image/byte_fields.h"

namespace image {

std::string buildIconGroup(const std::vector<IconImage>& images) {
  std::string group;
  le::append16(group, 0);
  le::append16(group, kIconGroupTypeIcon);
  le::append16(group, static_cast<std::uint16_t>(images.size()));
  for (std::size_t i = 0; i < images.size(); ++i) {
    const IconImage& image = images[i];
    group.push_back(static_cast<char>(image.width));
    group.push_back(static_cast<char>(image.height));
    group.push_back(static_cast<char>(image.colorCount));
    group.push_back('\0');
    le::append16(group, image.planes);
    le::append16(group, image.bitCount);
    le::append32(group, static_cast<std::uint32_t>(image.data.size()));
    le::append16(group, static_cast<std::uint16_t>(i + 1));
  }
  return group;
}

}  // namespace image
