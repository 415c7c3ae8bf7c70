// Path forms by POSIX rules (see path_forms.h): absolute paths made from
// the current folder and the path's own parts, with no look at links, as a
// user reads them.
#include "packer/path_forms.h"

#include <unistd.h>

#include <vector>

#include "format/attached_format.h"
#include "packer/text_forms.h"

namespace pack {

namespace {
// The current folder as a wide string; empty when the system won't say.
std::wstring currentFolder() {
  std::vector<char> buffer(4096);
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (buffer.size() > (1u << 20)) return std::wstring();
    buffer.resize(buffer.size() * 2);
  }
  return wide(format::utf16FromUtf8(buffer.data()));
}
}  // namespace

std::wstring fullPath(const std::wstring& path) {
  if (path.empty()) return std::wstring();
  std::wstring joined = path;
  if (path[0] != L'/') {
    const std::wstring here = currentFolder();
    if (here.empty()) return std::wstring();
    joined = here + L"/" + path;
  }
  std::vector<std::wstring> parts;
  std::size_t start = 0;
  while (start <= joined.size()) {
    std::size_t end = joined.find(L'/', start);
    if (end == std::wstring::npos) end = joined.size();
    const std::wstring part = joined.substr(start, end - start);
    if (part == L"..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != L".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::wstring full;
  for (const std::wstring& part : parts) full += L"/" + part;
  return full.empty() ? L"/" : full;
}

std::wstring longPath(const std::wstring& path) { return path; }

bool samePath(const std::wstring& a, const std::wstring& b) { return a == b; }

}  // namespace pack
