// The packer tests' icon file (see sample_icon.h).
#include "tests/packer/sample_icon.h"

#include "bytes/little_endian.h"
#include "format/attached_format.h"

namespace packertest {

std::string twoImageIcon() {
  // A PNG image needs only its signature to be stored; the resource system
  // never decodes it.
  std::string png = "\x89PNG\r\n\x1a\n";
  png += std::string(60, 'p');
  // A 32x32 32-bpp bitmap: BITMAPINFOHEADER (height doubled for the mask),
  // pixels, then the 1-bpp mask.
  std::string bmp;
  le::append32(bmp, 40);
  le::append32(bmp, 32);
  le::append32(bmp, 64);
  bmp += std::string("\x01\x00\x20\x00", 4);  // planes 1, 32 bpp
  bmp += std::string(24, '\0');
  bmp += std::string(32 * 32 * 4, '\x42');
  bmp += std::string(32 * 4, '\0');
  std::string ico;
  ico += std::string("\0\0\1\0\2\0", 6);
  const std::size_t first = 6 + 2 * 16;
  auto entry = [&ico](int size, const std::string& image, std::size_t offset) {
    ico.push_back(static_cast<char>(size));
    ico.push_back(static_cast<char>(size));
    ico += std::string("\0\0\1\0\x20\0", 6);
    le::append32(ico, static_cast<std::uint32_t>(image.size()));
    le::append32(ico, static_cast<std::uint32_t>(offset));
  };
  entry(16, png, first);
  entry(32, bmp, first + png.size());
  return ico + png + bmp;
}

}  // namespace packertest
