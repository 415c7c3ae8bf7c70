// Putting attached data into a copy of a launcher stub, as RT_RCDATA 27
// (language neutral), through the system's resource update calls; and, when
// asked, replacing the stub's icon group and icons with the user's.
#pragma once

#include <string>
#include <vector>

#include "packer/icon_file.h"

namespace pack {

// Copies `stub` to `output` and adds (or replaces) resource 27 with
// `attached`. False with `error` set on any failure; `output` is then
// removed. Paths are UTF-16 Windows paths.
bool writeLauncher(const std::wstring& stub, const std::wstring& output, const std::string& attached,
                   std::string* error);

// Adds or replaces resource 27 in the exe at `exe` in place.
bool putAttachedData(const std::wstring& exe, const std::string& attached, std::string* error);

// The packer's way: writes `image` (the stub's bytes, its spec slot already
// set) to a temporary file beside `output`, puts `attached` in as resource
// 27 and, when `icons` is given, replaces every RT_GROUP_ICON and RT_ICON
// with them (keeping every other resource as it was), then renames the
// temporary file to `output`. On failure the temporary file is removed and
// `output` is left as it was.
bool writeLauncherFile(const std::wstring& output, const std::string& image,
                       const std::vector<IconImage>* icons, const std::string& attached,
                       std::string* error);

// The temporary file writeLauncherFile uses for `output`.
std::wstring temporaryPathFor(const std::wstring& output);

}  // namespace pack
