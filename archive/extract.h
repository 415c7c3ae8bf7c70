// The extraction loop: every record of the archive stream to a file under
// the extraction directory, leaving alone a file whose CRC-32 matches.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr std::size_t kChildPathUnits = 1024;  // child executable path, NUL included

// The extraction directory, a kPathUnits buffer the driver expands into.
wchar_t* extractionDirectory();

// Reads records up to the end record; every failure ends the launcher.
void extractArchive();

// The first record's target path, or empty when the archive holds no file.
const wchar_t* childExecutablePath();

// CRC-32 of the file at `path` (0 folded to 1), or 0 when it can't be read.
std::uint32_t checksumExistingFile(const wchar_t* path);
