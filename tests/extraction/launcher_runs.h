// What the extraction tests share: the launcher that extracts into "out"
// beside itself, running it with the probe as its first record, files of
// bytes that don't repeat, and old time stamps that show which files a run
// wrote.
#pragma once

#include <cstdint>
#include <string>

#include "tests/support/process.h"

namespace extractiontest {

// The probe ends with this exit code, which shows that the child ran.
constexpr std::uint32_t kProbeExit = 7;
// A last-write time no run of a test can give a file: 2001-01-01.
constexpr std::uint64_t kOldStamp = 126227808000000000ull;

std::wstring besideStub();
std::wstring wide(const std::u16string& name);

// Bytes that do not repeat within a file, different for every seed.
std::string bytes(std::size_t size, std::uint32_t seed);

// Runs `launcher` with no arguments; the probe exits with kProbeExit.
testsupport::RunResult runLauncher(const std::wstring& launcher);

void setLastWriteTime(const std::wstring& path, std::uint64_t stamp);

}  // namespace extractiontest
