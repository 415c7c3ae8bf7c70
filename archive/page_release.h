// Handing pages that will not be read again back to the system.
//
// Two large things pass through the launcher's address space front to back
// and are never read twice: the attached data, decoded in place in the
// loaded image, and each existing file, checksummed through one view. Left
// alone, every page read stays in the working set until the process ends or
// the view is unmapped, so the launcher's memory would grow by the whole
// attached data (100 MB and more) and by the largest existing file on top of
// the decoding window. Releasing pages behind the reader keeps it at the
// window plus one step.
#pragma once

#include <cstdint>

// How far behind the reader pages are released. A page fault may map a
// whole block of neighbouring file pages at once (under Wine, Linux maps
// blocks of the page cache around the fault), bringing back pages released
// just behind it; pages this far back stayed released in every measurement
// (2 MiB and 4 MiB only kept more pages).
constexpr std::uint64_t kReleaseLagBytes = 1 << 20;

// Takes the whole pages of [from, to) out of the working set and returns
// where the next release should start (`to` rounded down to a page, or
// `from` when no whole page lies between them). A hint to the system: it
// reports nothing. The pages stay mapped, but their bytes must not be read
// again.
const unsigned char* releasePages(const unsigned char* from, const unsigned char* to);
