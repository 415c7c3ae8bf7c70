// The one system call that gives an existing file a second name (a hard
// link), kept behind its own link-time seam so that a test launcher can
// stand for a volume that makes no links (FAT, exFAT, many shares), which
// Wine on the test machine's file system never is.
#pragma once

#include <cstdint>

namespace launcher {

// CreateHardLinkW(link, existing): true when it succeeded, else false with
// the system's error code in `*error` (ERROR_ALREADY_EXISTS for a name
// already there).
bool makeHardLink(const wchar_t* link, const wchar_t* existing, std::uint32_t* error);

}  // namespace launcher
