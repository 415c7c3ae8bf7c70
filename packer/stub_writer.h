// Writing a launcher file from a stub: the launcher planned as an image
// (launcher_image.h) goes to a temporary file beside the output in one
// pass, straight from the stub's bytes and the attached data where they
// are, and takes the output's name only when complete. Portable: the same
// code writes every launcher on every system.
#pragma once

#include <string>
#include <vector>

#include "packer/icon_file.h"

namespace pack {

// Writes the launcher made of `stub` (the stub's bytes, its spec slot
// already set), `attached` as resource 27 and, when given, `icons` in place
// of the stub's icons, to `output`. On failure the temporary file is
// removed and `output` is left as it was; false with `error` set.
bool writeLauncherFile(const std::wstring& output, const std::string& stub, const std::vector<IconImage>* icons,
                       const std::string& attached, std::string* error);

// The same from the stub file at `stubPath`, with nothing else changed
// (for fixtures: a launcher with the given attached data).
bool writeLauncher(const std::wstring& stubPath, const std::wstring& output, const std::string& attached,
                   std::string* error);

}  // namespace pack
