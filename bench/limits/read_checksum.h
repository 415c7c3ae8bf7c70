// A file's checksum by plain reads, as the floors under a warm start take
// it: 1 MiB pieces through one buffer, nothing mapped.
#pragma once

#include <cstdint>
#include <string>

namespace limits {

constexpr std::uint32_t kReadBytes = 1 << 20;  // bytes per read

// The stored-form CRC-32 (never 0) of the file at `path`; 0 when it cannot
// be opened or read. `*bytes` (if given) gets the bytes read.
std::uint32_t checksumByReads(const std::wstring& path, std::uint64_t* bytes = nullptr);

}  // namespace limits
