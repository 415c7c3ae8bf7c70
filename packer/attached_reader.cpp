// Resource 27 of an exe file (see attached_reader.h).
#include "packer/attached_reader.h"

#include "format/attached_format.h"
#include "image/resource_tree.h"
#include "packer/text_forms.h"

namespace pack {

bool loadAttachedData(const std::wstring& exe, LoadedAttachedData* data, std::string* error) {
  *data = LoadedAttachedData();
  std::string why;
  image::PeImage pe;
  std::vector<image::ImageResource>& resources = data->resources;
  image::Outcome refused;
  bool loaded = mapWholeFile(exe, &data->file, &why);
  if (loaded && (!image::readPeImage(data->file.bytes, data->file.size, &pe, &refused) ||
                 !image::readResources(pe, &resources, &refused))) {
    why = image::outcomeText(refused);
    loaded = false;
  }
  if (!loaded) {
    *error = "cannot load '" + utf8(exe) + "' as an executable: " + why;
    releaseAttachedData(data);
    return false;
  }
  data->subsystem = pe.subsystem;
  data->machine = pe.machine;
  if (pe.directoryCount > image::kDirCertificate) data->certificateBytes = pe.directories[image::kDirCertificate].size;
  const image::ImageResource* found =
      image::findResource(resources, image::ResourceKey::number(format::kAttachedDataResourceType),
                          image::ResourceKey::number(format::kAttachedDataResourceId));
  if (found == nullptr) {
    *error = "'" + utf8(exe) + "' holds no attached data (no RT_RCDATA resource " +
             std::to_string(format::kAttachedDataResourceId) + ")";
    releaseAttachedData(data);
    return false;
  }
  data->bytes = found->bytes;
  data->size = found->size;
  return true;
}

void releaseAttachedData(LoadedAttachedData* data) {
  // Unmapping comes first, because the reset wipes the mapping's details that unmapFile needs.
  unmapFile(&data->file);
  *data = LoadedAttachedData();
}

std::string describeSignature(const LoadedAttachedData& data) {
  if (data.certificateBytes == 0) return "not signed";
  return "signed (a certificate table of " + std::to_string(data.certificateBytes) + " bytes, not checked here)";
}

}  // namespace pack
