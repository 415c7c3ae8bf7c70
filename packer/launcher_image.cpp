// The launcher as an image plan (see launcher_image.h).
#include "packer/launcher_image.h"

#include "format/attached_format.h"

namespace pack {

namespace {
// The icon group's name when the stub has none to replace.
constexpr std::uint16_t kDefaultIconGroupId = 1;

// The cast keeps the low 16 bits, so values must fit in 16 bits to stay distinct.
image::ResourceKey id(unsigned value) { return image::ResourceKey::number(static_cast<std::uint16_t>(value)); }
}  // namespace

bool planLauncher(const std::string& stub, const std::vector<IconImage>* icons, const std::string& attached,
                  LauncherImage* launcher, std::string* error) {
  if (attached.size() > format::kMaxAttachedBytes) {
    *error = "attached data of 4 GiB or more cannot be a resource";
    return false;
  }
  image::PeImage pe;
  std::vector<image::ImageResource> resources;
  if (!image::readPeImage(reinterpret_cast<const unsigned char*>(stub.data()), stub.size(), &pe, error) ||
      !image::readResources(pe, &resources, error)) {
    return false;
  }
  const image::ResourceKey attachedType = id(format::kAttachedDataResourceType);
  const image::ResourceKey attachedName = id(format::kAttachedDataResourceId);
  // Drops any attached data the stub already carries, so that the entry added at the end is the
  // only one under this type and name.
  image::removeResources(&resources, attachedType, attachedName);
  if (icons != nullptr) {
    const image::ResourceKey groupType = id(image::kTypeGroupIcon);
    const image::ImageResource* stubGroup = image::findResource(resources, groupType);
    // The name is copied before the removals below: stubGroup points into `resources` and does not
    // survive them.
    const image::ResourceKey groupName = stubGroup != nullptr ? stubGroup->name : id(kDefaultIconGroupId);
    // New icons are numbered from 1 and would clash with the stub's images if those stayed.
    image::removeResources(&resources, id(image::kTypeIcon));
    image::removeResources(&resources, groupType);
    for (std::size_t i = 0; i < icons->size(); ++i) {
      resources.push_back(image::neutralResource(id(image::kTypeIcon), id(static_cast<unsigned>(i + 1)), (*icons)[i].data));
    }
    // Kept in `launcher` and not in a local, because the plan still points at these bytes after
    // the return.
    launcher->iconGroup = buildIconGroup(*icons);
    resources.push_back(image::neutralResource(groupType, groupName, launcher->iconGroup));
  }
  resources.push_back(image::neutralResource(attachedType, attachedName, attached));
  if (!image::planImage(pe, std::move(resources), &launcher->plan, error)) return false;
  // Sealing comes last, after planImage has taken in every resource.
  image::sealImage(&launcher->plan);
  return true;
}

}  // namespace pack
