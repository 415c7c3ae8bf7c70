// The forms of a user's path the packer needs: the absolute form, the form
// that lifts the system's path-length limit for opening files deep inside a
// tree, a record name placed below a folder, and whether two paths name the
// same place. The header is free of system headers so that every part of
// the packer can use it the same way on each system it builds for.
#pragma once

#include <string>

namespace pack {

// The separator of this system's paths (record names always use '\').
#ifdef _WIN32
constexpr wchar_t kPathSeparator = L'\\';
#else
constexpr wchar_t kPathSeparator = L'/';
#endif

// The absolute form of `path`: this system's separators only, no "." or
// ".." parts. Empty when the system refuses the path.
std::wstring fullPath(const std::wstring& path);

// `path` in the form that lifts the MAX_PATH limit ("\\?\C:\..." or
// "\\?\UNC\server\share\...") on Windows, for opening files deep inside a
// tree; unchanged elsewhere.
std::wstring longPath(const std::wstring& path);

// Whether two full paths name the same place as this system compares names
// (Windows ignores case).
bool samePath(const std::wstring& a, const std::wstring& b);

// The record name `name` (backslash-separated) as a path below `folder`
// (which may end in a separator, as a drive's root does).
inline std::wstring pathBelow(const std::wstring& folder, const std::u16string& name) {
  std::wstring path = folder;
  if (path.empty() || path.back() != kPathSeparator) path.push_back(kPathSeparator);
  for (char16_t unit : name) path.push_back(unit == u'\\' ? kPathSeparator : static_cast<wchar_t>(unit));
  return path;
}

}  // namespace pack
