// Files below a folder under a launcher's names, on Windows (see
// output_tree.h): each target resolved once, checked, and opened in the
// "\\?\" form.
#include "packer/output_tree.h"

#include <windows.h>

#include "packer/path_forms.h"
#include "packer/text_forms.h"

namespace pack {

namespace {
// A full path in the form the system passes on without resolving it again.
std::wstring unresolvedForm(const std::wstring& full) {
  if (full.rfind(L"\\\\?\\", 0) == 0) return full;
  if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}
}  // namespace

bool checkTreeTarget(const std::wstring& folder, const std::u16string& name, std::string* problem) {
  const std::wstring target = pathBelow(folder, name);
  const std::wstring resolved = fullPath(target);
  if (resolved != target) {
    *problem = "it would be written to '" + printable(resolved) + "', not to '" + printable(target) + "'";
    return false;
  }
  return true;
}

bool createTreeFile(const std::wstring& folder, const std::u16string& name, OutputFile* file, std::string* error) {
  file->handle = nullptr;
  const std::wstring target = unresolvedForm(pathBelow(folder, name));
  const std::size_t below = target.size() - name.size();
  for (std::size_t i = target.find(L'\\', below); i != std::wstring::npos; i = target.find(L'\\', i + 1)) {
    CreateDirectoryW(target.substr(0, i).c_str(), nullptr);  // a failure shows when the file is created
  }
  HANDLE f = CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) {
    *error = lastSystemError();
    return false;
  }
  file->handle = f;
  return true;
}

}  // namespace pack
