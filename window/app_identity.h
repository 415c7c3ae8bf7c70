// What the launcher's windows call the application: the launcher's own
// version information (FileDescription, else ProductName, the first string
// table that has one) or else its file name, and its own first icon group.
#pragma once

#include <windows.h>

#include <cstddef>

namespace launcher {

struct UserCalls;  // user_calls.h

// The name's capacity, NUL included: a version text field holds at most
// 1024 units (the packer's limit), a file name at most 255; longer texts
// are cut, since a title bar shows far less.
constexpr std::size_t kAppNameUnits = 1025;

// The application's name into `out` (kAppNameUnits units); never empty.
void applicationName(wchar_t* out);

// The first icon group of the launcher's image at `size` pixels, or null.
// Needs the windowing calls (user_calls.h).
HICON applicationIcon(const UserCalls* u, int size);

}  // namespace launcher
