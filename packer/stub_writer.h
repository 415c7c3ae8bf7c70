// Writing a launcher file from its plan (launcher_plan.h): the plan laid
// out as an image goes to a temporary file beside the output in one pass,
// straight from the stub's bytes and the attached data where they are, and
// takes the output's name only when complete. Portable: the same
// code writes every launcher on every system.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "packer/launcher_plan.h"

namespace pack {

// The most bytes of a stub that are read. The launcher stub is a few
// hundred KiB; 64 MiB leaves room for any build of it (debug information
// included) and bounds what a wrong --stub, a sparse file or a device,
// costs before it is refused.
constexpr std::uint64_t kMaxStubBytes = 64ull << 20;

// Writes the launcher `plan` makes with `attached` as its attached data to
// `output`. On failure the temporary file is removed and `output` is left
// as it was; false with `error` set.
bool writeLauncherFile(const std::wstring& output, const LauncherPlan& plan, const std::string& attached,
                       std::string* error);

// The same from the stub file at `stubPath`, with nothing else changed
// (for fixtures: a launcher with the given attached data).
bool writeLauncher(const std::wstring& stubPath, const std::wstring& output, const std::string& attached,
                   std::string* error);

}  // namespace pack
