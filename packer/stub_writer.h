// Putting attached data into a copy of a launcher stub, as RT_RCDATA 27
// (language neutral), through the system's resource update calls.
#pragma once

#include <string>

namespace pack {

// Copies `stub` to `output` and adds (or replaces) resource 27 with
// `attached`. False with `error` set on any failure; `output` is then
// removed. Paths are UTF-16 Windows paths.
bool writeLauncher(const std::wstring& stub, const std::wstring& output, const std::string& attached,
                   std::string* error);

// Adds or replaces resource 27 in the exe at `exe` in place.
bool putAttachedData(const std::wstring& exe, const std::string& attached, std::string* error);

}  // namespace pack
