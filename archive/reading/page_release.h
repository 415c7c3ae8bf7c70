// Handing pages that will not be read again back to the system.
//
// The attached data passes through the launcher's address space front to
// back and is never read twice: it is decoded in place in the loaded image.
// Left alone, every page read stays in the working set until the process
// ends, so the launcher's memory would grow by the whole attached data
// (100 MB and more) on top of the decoding window. Releasing pages behind
// the reader keeps it at the window plus the lag and one step.
#pragma once

#include <cstdint>

namespace launcher {

// How far behind the reader pages are released. A page fault may map a
// whole block of neighbouring file pages at once (under Wine, Linux maps
// blocks of the page cache around the fault), bringing back pages released
// just behind it; pages this far back stayed released in every measurement
// (2 MiB and 4 MiB only kept more pages).
constexpr std::uint64_t kReleaseLagBytes = 1 << 20;
// Pages are released once this much has piled up behind the lag: one pair
// of system calls per step.
constexpr std::uint64_t kReleaseStepBytes = 256 << 10;

// For a reader that has read everything before `reader` and started
// releasing at `from`: once a step's worth lies between `from` and the lag
// behind the reader, takes those whole pages out of the working set.
// Returns where the next release starts (`from` when nothing was released).
// A hint to the system: it reports nothing. The pages stay mapped, but
// their bytes must not be read again.
const unsigned char* releaseBehind(const unsigned char* from, const unsigned char* reader);

}  // namespace launcher
