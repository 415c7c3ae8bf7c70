// The images the tests take apart: a file's bytes in the form the image
// readers take, and the image they read there. Header-only and portable, so
// that the host build's image tests (tests/host/) share it.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "image/image_headers.h"

namespace testsupport {

inline const unsigned char* bytesOf(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }

// The image `file` holds; a failure of the current test when it can't be read.
inline image::PeImage parseImage(const std::string& file) {
  image::PeImage pe;
  image::Outcome error;
  EXPECT_TRUE(image::readPeImage(bytesOf(file), file.size(), &pe, &error)) << image::outcomeText(error);
  return pe;
}

}  // namespace testsupport
