// The one system call of directory creation, kept behind its own link-time
// seam so that tests can record the exact calls the walk makes.
#pragma once

#include <cstdint>

namespace launcher {

struct CreatedObjects;

// CreateDirectoryW(path, createdObjectAttributes(created)): 0 when it succeeded,
// else the system's error code (ERROR_ALREADY_EXISTS for an existing name).
std::uint32_t createDirectory(CreatedObjects* created, const wchar_t* path);

}  // namespace launcher
