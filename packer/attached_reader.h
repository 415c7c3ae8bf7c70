// Reading a launcher's attached data from its exe file, without running it:
// the file is mapped whole, read as an image, and resource 27 looked up in
// its resource tree (any language, the neutral one first, as the launcher's
// own lookup finds it). Works on any launcher exe, whoever wrote its
// attached data. Also tells whether the exe carries a signature, and keeps
// the resources read for the other listings of `list`.
// Portable: the mapping is the file layer's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/resource_tree.h"
#include "packer/file_io.h"

namespace pack {

struct LoadedAttachedData {
  MappedFile file;                       // the whole exe
  const unsigned char* bytes = nullptr;  // resource 27, inside `file`
  std::uint64_t size = 0;
  std::uint32_t certificateBytes = 0;           // the certificate table's size; 0 when unsigned
  std::uint16_t subsystem = 0;                  // the image's subsystem field, as stored
  std::uint16_t machine = 0;                    // the machine type the launcher is built for
  std::vector<image::ImageResource> resources;  // every resource of the exe, inside `file`
};

// False with `error` set when the file cannot be read as an image or has
// no resource 27 of type RT_RCDATA.
bool loadAttachedData(const std::wstring& exe, LoadedAttachedData* data, std::string* error);
void releaseAttachedData(LoadedAttachedData* data);

// "signed (a certificate table of N bytes)" or "not signed", for list and
// verify. The signature itself is not checked.
std::string describeSignature(const LoadedAttachedData& data);

}  // namespace pack
