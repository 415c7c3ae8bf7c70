// What the packer asks of the system besides files and text: where its own
// program file is (the default stub lies beside it), how many processors
// may compress, and its process id. The header is free of system headers; each build has its
// own implementation.
#pragma once

#include <cstdint>
#include <string>

namespace pack {

// The packer's own program file, as a full path; empty when the system
// cannot tell.
std::wstring ownProgramPath();

// Processors this process may run on (at least 1).
unsigned processorCount();

// This process's id, for names of its temporary files.
std::uint32_t processId();

}  // namespace pack
