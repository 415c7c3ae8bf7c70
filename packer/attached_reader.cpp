// Resource 27 of an exe file (see attached_reader.h).
#include "packer/attached_reader.h"

#include <windows.h>

#include "format/attached_format.h"
#include "packer/file_io.h"
#include "packer/path_forms.h"
#include "packer/text_forms.h"

namespace pack {

bool loadAttachedData(const std::wstring& exe, LoadedAttachedData* data, std::string* error) {
  *data = LoadedAttachedData();
  HMODULE module = LoadLibraryExW(longPath(exe).c_str(), nullptr,
                                  LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (module == nullptr) {
    *error = "cannot load '" + utf8(exe) + "' as an executable: " + lastSystemError();
    return false;
  }
  data->module = module;
  HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(format::kAttachedDataResourceId),
                               MAKEINTRESOURCEW(format::kAttachedDataResourceType));
  HGLOBAL loaded = found != nullptr ? LoadResource(module, found) : nullptr;
  const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
  if (bytes == nullptr) {
    *error = "'" + utf8(exe) + "' holds no attached data (no RT_RCDATA resource " +
             std::to_string(format::kAttachedDataResourceId) + ")";
    releaseAttachedData(data);
    return false;
  }
  data->bytes = static_cast<const unsigned char*>(bytes);
  data->size = SizeofResource(module, found);
  return true;
}

void releaseAttachedData(LoadedAttachedData* data) {
  if (data->module != nullptr) FreeLibrary(static_cast<HMODULE>(data->module));
  *data = LoadedAttachedData();
}

}  // namespace pack
