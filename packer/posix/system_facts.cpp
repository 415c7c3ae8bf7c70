// The packer's own path and the processor count on Linux (see
// system_facts.h).
#include "packer/system_facts.h"

#include <unistd.h>

#include <vector>

#include "format/attached_format.h"
#include "packer/text_forms.h"

namespace pack {

std::wstring ownProgramPath() {
  std::vector<char> buffer(4096);
  for (;;) {
    // readlink adds no NUL and cuts a long path without an error, so a completely filled buffer
    // counts as cut and is tried again at twice the size.
    const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return std::wstring();
    if (static_cast<std::size_t>(n) < buffer.size()) return wide(format::utf16FromUtf8(std::string(buffer.data(), n)));
    if (buffer.size() > (1u << 20)) return std::wstring();
    buffer.resize(buffer.size() * 2);
  }
}

unsigned processorCount() {
  const long n = sysconf(_SC_NPROCESSORS_ONLN);
  // sysconf gives -1 when the count is unknown; callers then get 1, never 0.
  return n > 0 ? static_cast<unsigned>(n) : 1;
}

std::uint32_t processId() { return static_cast<std::uint32_t>(getpid()); }

}  // namespace pack
