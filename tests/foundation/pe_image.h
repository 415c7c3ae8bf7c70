// Reading a built executable's PE headers, import table and resource tree
// from its file, to check what the build put into the launcher's image.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace pe {

struct Resource {
  std::uint32_t type;  // integer ids only; a named entry shows as 0xFFFFFFFF
  std::uint32_t name;
  std::uint32_t language;
  std::string data;
};

struct Image {
  std::string file;  // the whole file
  const IMAGE_FILE_HEADER* coff = nullptr;
  const IMAGE_OPTIONAL_HEADER64* optional = nullptr;  // null unless PE32+
};

// False when `path` is no PE32+ image.
bool load(const std::wstring& path, Image* image);

// The DLL names in the import directory, as written.
std::vector<std::string> importedDlls(const Image& image);

// Every leaf of the resource tree, in tree order.
std::vector<Resource> resources(const Image& image);

}  // namespace pe
