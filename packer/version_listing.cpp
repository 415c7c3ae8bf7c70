// The version lines of `list` (see version_listing.h). The resource is
// found the way file properties find it: the exe loaded as a data file, its
// RT_VERSION 1 in any language.
#include "packer/version_listing.h"

#include <windows.h>

#include "image/version_info.h"
#include "packer/text_forms.h"

namespace pack {

std::string versionListing(const std::wstring& exe) {
  HMODULE module = LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (module == nullptr) return "";
  std::string lines = "version: none\n";
  HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(1), RT_VERSION);
  const void* bytes = found != nullptr ? LockResource(LoadResource(module, found)) : nullptr;
  if (bytes != nullptr) {
    image::VersionInfo info;
    std::string why;
    if (image::decodeVersionInfo(static_cast<const unsigned char*>(bytes), SizeofResource(module, found), &info,
                                 &why)) {
      lines = "version: file " + image::versionNumberText(info.fileVersion) + ", product " +
              image::versionNumberText(info.productVersion) + "\n";
      for (const auto& s : info.strings) lines += "  " + utf8(s.first) + ": " + utf8(s.second) + "\n";
    } else {
      lines = "version: unreadable (" + why + ")\n";
    }
  }
  FreeLibrary(module);
  return lines;
}

}  // namespace pack
