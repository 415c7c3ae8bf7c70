// The icon group resource (see icon_group.h).
#include "image/icon_group.h"

#include "image/byte_fields.h"

namespace image {

namespace {
void appendLe16(std::string* out, std::uint16_t v) {
  unsigned char b[2];
  putLe16(b, v);
  out->append(reinterpret_cast<const char*>(b), sizeof b);
}

void appendLe32(std::string* out, std::uint32_t v) {
  unsigned char b[4];
  putLe32(b, v);
  out->append(reinterpret_cast<const char*>(b), sizeof b);
}
}  // namespace

std::string buildIconGroup(const std::vector<IconImage>& images) {
  std::string group;
  appendLe16(&group, 0);
  appendLe16(&group, kIconGroupTypeIcon);
  // The cast loses nothing while the caller keeps to kMaxIcons, since 256 fits easily in 16 bits.
  appendLe16(&group, static_cast<std::uint16_t>(images.size()));
  for (std::size_t i = 0; i < images.size(); ++i) {
    const IconImage& image = images[i];
    group.push_back(static_cast<char>(image.width));
    group.push_back(static_cast<char>(image.height));
    group.push_back(static_cast<char>(image.colorCount));
    // The reserved byte. It has to be written even though it holds nothing: 4 single bytes, two
    // 16-bit fields, a 32-bit size and a 16-bit id make up the 14 bytes of an entry.
    group.push_back('\0');
    appendLe16(&group, image.planes);
    appendLe16(&group, image.bitCount);
    appendLe32(&group, static_cast<std::uint32_t>(image.data.size()));
    // Ids start at 1, so images[0] is named as RT_ICON 1; whoever stores the images must number
    // them in the same order.
    appendLe16(&group, static_cast<std::uint16_t>(i + 1));
  }
  return group;
}

}  // namespace image
