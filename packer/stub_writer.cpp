// Resource 27 into a launcher image (see stub_writer.h).
#include "packer/stub_writer.h"

#include <windows.h>

#include "format/attached_format.h"

namespace pack {

namespace {
constexpr WORD kLanguageNeutral = MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL);

std::string systemText(const char* what, DWORD code) {
  char* text = nullptr;
  FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS |
                     FORMAT_MESSAGE_ALLOCATE_BUFFER,
                 nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string message = std::string(what) + " (error " + std::to_string(code);
  if (text != nullptr) {
    std::string t(text);
    while (!t.empty() && (t.back() == '\n' || t.back() == '\r' || t.back() == ' ')) t.pop_back();
    message += ": " + t;
    LocalFree(text);
  }
  return message + ")";
}
}  // namespace

bool putAttachedData(const std::wstring& exe, const std::string& attached, std::string* error) {
  if (attached.size() > fmt::kMaxAttachedBytes) {
    *error = "attached data of 4 GiB or more cannot be a resource";
    return false;
  }
  HANDLE update = BeginUpdateResourceW(exe.c_str(), FALSE);
  if (update == nullptr) {
    *error = systemText("cannot open the launcher for a resource update", GetLastError());
    return false;
  }
  if (!UpdateResourceW(update, RT_RCDATA, MAKEINTRESOURCEW(27), kLanguageNeutral,
                       const_cast<char*>(attached.data()), static_cast<DWORD>(attached.size()))) {
    *error = systemText("cannot add the attached data", GetLastError());
    EndUpdateResourceW(update, TRUE);
    return false;
  }
  if (!EndUpdateResourceW(update, FALSE)) {
    *error = systemText("cannot write the launcher's resources", GetLastError());
    return false;
  }
  return true;
}

bool writeLauncher(const std::wstring& stub, const std::wstring& output, const std::string& attached,
                   std::string* error) {
  if (!CopyFileW(stub.c_str(), output.c_str(), FALSE)) {
    *error = systemText("cannot copy the launcher stub", GetLastError());
    return false;
  }
  if (!putAttachedData(output, attached, error)) {
    DeleteFileW(output.c_str());
    return false;
  }
  return true;
}

}  // namespace pack
