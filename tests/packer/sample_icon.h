// An icon file of the packer tests' own, as bytes: portable, so that the
// host build's tests (tests/host/) use it as the Windows ones do.
#pragma once

#include <string>

namespace packertest {

// An .ico with a 16x16 PNG image and a 32x32 bitmap image.
std::string twoImageIcon();

}  // namespace packertest
