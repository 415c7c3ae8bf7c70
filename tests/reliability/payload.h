// The reliability fixtures: a multi-megabyte, multi-file payload headed by
// the checking child, launchers that extract it beside themselves, and the
// checks of an extracted tree against the payload.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "format/record_writer.h"
#include "tests/support/process.h"

namespace reliability {

// Exit code of the checking child when a file differs from its manifest.
constexpr std::uint32_t kMismatchExit = 77;

// The checking child first (as "app.exe"), then a few dozen files in
// nested folders: incompressible parts, text, an empty file, sizes at the
// extraction's chunk boundaries. The same bytes on every call and run.
const std::vector<format::Record>& payload();
std::uint64_t payloadBytes(const std::vector<format::Record>& records);

// "<crc32 hex> <size> <name>" lines for the checking child's CHECK_MANIFEST.
std::string manifestOf(const std::vector<format::Record>& records);

// A launcher at `dir`\app.exe carrying `records`, whose extraction
// directory is `dir`\cache (see cacheDir); packed in groups of `groupBytes`
// (0: the packer's default).
std::wstring makeCacheLauncher(const std::wstring& dir, const std::vector<format::Record>& records,
                               std::uint64_t groupBytes = 0);
std::wstring cacheDir(const std::wstring& launcherDir);

// Empty when the regular files below `dir` are exactly `records` (names and
// bytes), the index a launcher keeps at its top left out; otherwise a short
// description of the first differences.
std::string treeDifference(const std::wstring& dir, const std::vector<format::Record>& records);

// The sum of the sizes of every regular file below `dir`, as the directory
// listing reports them at this moment.
std::uint64_t bytesOnDisk(const std::wstring& dir);

// Ending what a killed launcher left running: the tests' support has it.
using testsupport::endProcessesBelow;
using testsupport::kEndWaitMs;

}  // namespace reliability
