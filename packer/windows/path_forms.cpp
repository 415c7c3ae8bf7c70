// Path forms through Windows' own path rules (see path_forms.h).
#include "packer/path_forms.h"

#include <windows.h>

namespace pack {

namespace {
// Paths below this length work everywhere without the long form (a folder
// path must leave room for an 8.3 file name: MAX_PATH - 12).
constexpr std::size_t kShortPathUnits = MAX_PATH - 12;
}  // namespace

std::wstring fullPath(const std::wstring& path) {
  if (path.empty()) return std::wstring();
  const DWORD need = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (need == 0) return std::wstring();
  std::wstring full(need, L'\0');
  const DWORD got = GetFullPathNameW(path.c_str(), need, &full[0], nullptr);
  if (got == 0 || got >= need) return std::wstring();
  full.resize(got);
  return full;
}

std::wstring longPath(const std::wstring& path) {
  if (path.rfind(L"\\\\?\\", 0) == 0) return path;
  const std::wstring full = fullPath(path);
  if (full.empty()) return path;
  // Short paths stay as they are: not every call takes the long form.
  if (full.size() < kShortPathUnits) return full;
  if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

bool samePath(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
         CSTR_EQUAL;
}

}  // namespace pack
