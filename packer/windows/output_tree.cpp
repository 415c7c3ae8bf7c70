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

// Why an open handle is no file extract writes to ("" when it is one): a
// pipe or a device takes the bytes somewhere else. Windows puts neither
// under a name in a folder, but another file system may (Wine shows a
// Linux FIFO as a pipe).
std::string specialTarget(HANDLE f, const std::wstring& target) {
  const DWORD type = GetFileType(f);
  if (type == FILE_TYPE_DISK) return "";
  return "'" + printable(target) + "' is " + (type == FILE_TYPE_PIPE ? "a pipe" : "a character device") +
         ", not a regular file, which extract does not write to";
}
}  // namespace

bool checkTreeTarget(const std::wstring& folder, const std::u16string& name, std::string* problem) {
  const std::wstring target = pathBelow(folder, name);
  const std::wstring resolved = fullPath(target);
  if (resolved != target) {
    *problem = "it would be written to '" + printable(resolved) + "', not to '" + printable(target) + "'";
    return false;
  }
  // Whatever stands there already, opened for its attributes alone.
  HANDLE f = CreateFileW(unresolvedForm(target).c_str(), FILE_READ_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (f == INVALID_HANDLE_VALUE) return true;
  *problem = specialTarget(f, target);
  CloseHandle(f);
  return problem->empty();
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
  const std::string special = specialTarget(f, pathBelow(folder, name));
  if (!special.empty()) {
    CloseHandle(f);
    *error = special;
    return false;
  }
  file->handle = f;
  return true;
}

}  // namespace pack
