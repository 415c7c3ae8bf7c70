// The splash image: the launcher's splash resource (a PNG or BMP file's
// bytes) decoded by the system's imaging component, scaled down to fit the
// room given (never up), and laid over the window's face color where it is
// transparent, as 32-bit top-down rows ready to draw.
#pragma once

#include <cstddef>
#include <cstdint>

namespace launcher {

struct UserCalls;  // user_calls.h

struct SplashPixels {
  int width = 0;
  int height = 0;
  std::uint32_t* pixels = nullptr;  // width * height, heap, kept while the window lives
};

// False when the launcher has no splash resource or it can't be decoded:
// the window then shows the icon and the name. Needs the windowing calls
// (user_calls.h) and COM on the calling thread, which it initializes.
bool loadSplashImage(const UserCalls* u, int maxWidth, int maxHeight, SplashPixels* out);

}  // namespace launcher
