// Resources of a launcher image (see stub_writer.h).
#include "packer/stub_writer.h"

#include <windows.h>

#include "format/attached_format.h"
#include "packer/file_io.h"
#include "packer/path_forms.h"
#include "packer/text_forms.h"

namespace pack {

namespace {
constexpr WORD kLanguageNeutral = MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL);
// The icon group's name when the stub has none to replace.
constexpr WORD kDefaultIconGroupId = 1;

std::string failure(const char* what) { return std::string(what) + ": " + lastSystemError(); }

// The resource update can fail without an error code (Wine's, when the disk
// fills up); the free space of the drive is then the likeliest reason.
std::string noReasonGiven(const std::wstring& exe) {
  const std::size_t slash = exe.find_last_of(L"\\/");
  const std::wstring folder = slash == std::wstring::npos ? L"." : exe.substr(0, slash + 1);
  ULARGE_INTEGER available;
  if (!GetDiskFreeSpaceExW(folder.c_str(), &available, nullptr, nullptr)) return "the system gave no reason";
  return "the system gave no reason; the drive holding it has " + std::to_string(available.QuadPart) +
         " bytes free";
}

// A resource type or name: an integer identifier or a string.
struct ResourceName {
  bool isId = true;
  WORD id = 0;
  std::wstring text;
  LPCWSTR get() const { return isId ? MAKEINTRESOURCEW(id) : text.c_str(); }
};

ResourceName nameOf(LPCWSTR name) {
  ResourceName n;
  if (IS_INTRESOURCE(name)) {
    n.id = static_cast<WORD>(reinterpret_cast<ULONG_PTR>(name));
  } else {
    n.isId = false;
    n.text = name;
  }
  return n;
}

struct ResourceCopy {
  ResourceName type;
  ResourceName name;
  WORD language = 0;
  std::string data;
};

// What the stub holds besides what the packer replaces, read before the
// table is rebuilt.
struct StubResources {
  HMODULE module = nullptr;
  std::vector<ResourceCopy> kept;
  bool haveGroupName = false;
  ResourceName groupName;  // the stub's (first) icon group, reused for the new one
  bool failed = false;
};

bool isReplaced(const ResourceName& type, const ResourceName& name) {
  if (!type.isId) return false;
  if (type.id == reinterpret_cast<ULONG_PTR>(RT_ICON) || type.id == reinterpret_cast<ULONG_PTR>(RT_GROUP_ICON)) {
    return true;
  }
  return type.id == format::kAttachedDataResourceType && name.isId &&
         name.id == format::kAttachedDataResourceId;
}

BOOL CALLBACK onLanguage(HMODULE module, LPCWSTR type, LPCWSTR name, WORD language, LONG_PTR param) {
  StubResources& r = *reinterpret_cast<StubResources*>(param);
  ResourceCopy copy;
  copy.type = nameOf(type);
  copy.name = nameOf(name);
  copy.language = language;
  if (copy.type.isId && copy.type.id == reinterpret_cast<ULONG_PTR>(RT_GROUP_ICON) && !r.haveGroupName) {
    r.haveGroupName = true;
    r.groupName = copy.name;
  }
  if (isReplaced(copy.type, copy.name)) return TRUE;
  HRSRC found = FindResourceExW(module, type, name, language);
  HGLOBAL loaded = found != nullptr ? LoadResource(module, found) : nullptr;
  const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
  if (bytes == nullptr) {
    r.failed = true;
    return FALSE;
  }
  copy.data.assign(static_cast<const char*>(bytes), SizeofResource(module, found));
  r.kept.push_back(std::move(copy));
  return TRUE;
}

BOOL CALLBACK onName(HMODULE module, LPCWSTR type, LPWSTR name, LONG_PTR param) {
  return EnumResourceLanguagesW(module, type, name, onLanguage, param) ||
         !reinterpret_cast<StubResources*>(param)->failed;
}

BOOL CALLBACK onType(HMODULE module, LPWSTR type, LONG_PTR param) {
  return EnumResourceNamesW(module, type, onName, param) ||
         !reinterpret_cast<StubResources*>(param)->failed;
}

bool readStubResources(const std::wstring& exe, StubResources* r, std::string* error) {
  r->module = LoadLibraryExW(exe.c_str(), nullptr,
                             LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (r->module == nullptr) {
    *error = failure("cannot read the stub's resources");
    return false;
  }
  EnumResourceTypesW(r->module, onType, reinterpret_cast<LONG_PTR>(r));
  FreeLibrary(r->module);
  r->module = nullptr;
  if (r->failed) {
    *error = "cannot read one of the stub's resources";
    return false;
  }
  return true;
}

bool update(HANDLE u, LPCWSTR type, LPCWSTR name, WORD language, const std::string& data,
            std::string* error) {
  if (!UpdateResourceW(u, type, name, language, const_cast<char*>(data.data()),
                       static_cast<DWORD>(data.size()))) {
    *error = failure("cannot write a resource of the launcher");
    return false;
  }
  return true;
}

// Resource 27, and with `icons` the new icon group, into `exe`.
bool updateResources(const std::wstring& exe, const std::vector<IconImage>* icons,
                     const std::string& attached, std::string* error) {
  if (attached.size() > format::kMaxAttachedBytes) {
    *error = "attached data of 4 GiB or more cannot be a resource";
    return false;
  }
  StubResources stub;
  // The system's resource update can add and replace entries but not take
  // one away, so replacing the icons means rebuilding the whole table:
  // start empty and write back everything else the stub had.
  if (icons != nullptr && !readStubResources(exe, &stub, error)) return false;
  HANDLE u = BeginUpdateResourceW(exe.c_str(), icons != nullptr);
  if (u == nullptr) {
    *error = failure("cannot open the launcher for a resource update");
    return false;
  }
  bool ok = true;
  for (const ResourceCopy& r : stub.kept) {
    ok = ok && update(u, r.type.get(), r.name.get(), r.language, r.data, error);
  }
  if (icons != nullptr) {
    for (std::size_t i = 0; ok && i < icons->size(); ++i) {
      ok = update(u, RT_ICON, MAKEINTRESOURCEW(i + 1), kLanguageNeutral, (*icons)[i].data, error);
    }
    ResourceName group = stub.groupName;
    if (!stub.haveGroupName) group.id = kDefaultIconGroupId;
    ok = ok && update(u, RT_GROUP_ICON, group.get(), kLanguageNeutral, buildIconGroup(*icons), error);
  }
  ok = ok && update(u, MAKEINTRESOURCEW(format::kAttachedDataResourceType),
                    MAKEINTRESOURCEW(format::kAttachedDataResourceId), kLanguageNeutral, attached, error);
  if (!ok) {
    EndUpdateResourceW(u, TRUE);
    return false;
  }
  if (!EndUpdateResourceW(u, FALSE)) {
    const DWORD code = GetLastError();
    *error = "cannot write the launcher's resources: " + (code != 0 ? systemMessage(code) : noReasonGiven(exe));
    return false;
  }
  return true;
}
}  // namespace

bool putAttachedData(const std::wstring& exe, const std::string& attached, std::string* error) {
  return updateResources(exe, nullptr, attached, error);
}

bool writeLauncher(const std::wstring& stub, const std::wstring& output, const std::string& attached,
                   std::string* error) {
  if (!CopyFileW(stub.c_str(), output.c_str(), FALSE)) {
    *error = failure("cannot copy the launcher stub");
    return false;
  }
  if (!putAttachedData(output, attached, error)) {
    DeleteFileW(output.c_str());
    return false;
  }
  return true;
}

std::wstring temporaryPathFor(const std::wstring& output) {
  return output + L"." + std::to_wstring(GetCurrentProcessId()) + L".partial";
}

bool writeLauncherFile(const std::wstring& output, const std::string& image,
                       const std::vector<IconImage>* icons, const std::string& attached,
                       std::string* error) {
  const std::wstring temporary = temporaryPathFor(output);
  std::string why;
  if (!writeWholeFile(temporary, image, &why)) {
    *error = "cannot write the launcher '" + utf8(output) + "' (as '" + utf8(temporary) + "' first): " + why;
    DeleteFileW(temporary.c_str());
    return false;
  }
  if (!updateResources(temporary, icons, attached, error)) {
    DeleteFileW(temporary.c_str());
    return false;
  }
  if (!MoveFileExW(temporary.c_str(), output.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    *error = "cannot put the launcher in place as '" + utf8(output) + "': " + lastSystemError();
    DeleteFileW(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace pack
