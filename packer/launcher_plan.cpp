// The launcher's plan and its layout as an image (see launcher_plan.h).
#include "packer/launcher_plan.h"

#include <utility>

#include "format/attached_format.h"
#include "format/launcher_settings.h"
#include "format/main_arguments.h"

namespace pack {

namespace {
// The icon group's name when the stub has none to replace.
constexpr std::uint16_t kDefaultIconGroupId = 1;
constexpr std::uint16_t kVersionResourceId = 1;
constexpr std::uint16_t kManifestResourceId = 1;

image::ResourceKey id(unsigned value) { return image::ResourceKey::number(static_cast<std::uint16_t>(value)); }

// `bytes` as the resource `type`/`name`, in place of the stub's.
void replace(std::vector<image::ImageResource>* resources, image::ResourceKey type, image::ResourceKey name,
             const std::string& bytes) {
  // Removing first keeps a copy of the stub's, perhaps in another language, from staying beside
  // the new neutral one.
  image::removeResources(resources, type, name);
  resources->push_back(image::neutralResource(type, name, bytes));
}
}  // namespace

bool readLauncherStub(LauncherPlan* plan, std::string* error) {
  image::Outcome refused;
  if (!image::readPeImage(reinterpret_cast<const unsigned char*>(plan->stub.data()), plan->stub.size(), &plan->image,
                          &refused) ||
      !image::readResources(plan->image, &plan->resources, &refused)) {
    *error = image::outcomeText(refused);
    return false;
  }
  plan->subsystem = plan->image.subsystem;
  return true;
}

bool layOutLauncher(const LauncherPlan& plan, const std::string& attached, LauncherImage* launcher,
                    std::string* error) {
  if (attached.size() > format::kMaxAttachedBytes) {
    *error = "attached data of 4 GiB or more cannot be a resource";
    return false;
  }
  std::vector<image::ImageResource> resources = plan.resources;
  if (!plan.version.empty()) {
    // Every version resource goes: file properties show the first one found.
    image::removeResources(&resources, id(image::kTypeVersion));
    resources.push_back(image::neutralResource(image::kTypeVersion, kVersionResourceId, plan.version));
  }
  if (!plan.manifest.empty()) replace(&resources, id(image::kTypeManifest), id(kManifestResourceId), plan.manifest);
  const image::ResourceKey ownType = id(format::kSettingsResourceType);
  if (!plan.settings.empty()) replace(&resources, ownType, id(format::kSettingsResourceId), plan.settings);
  if (!plan.splash.empty()) replace(&resources, ownType, id(format::kSplashResourceId), plan.splash);
  // A stub carries no leading arguments of its own: whatever one holds goes.
  image::removeResources(&resources, ownType, id(format::kMainArgumentsResourceId));
  if (!plan.mainArguments.empty()) {
    resources.push_back(image::neutralResource(ownType, id(format::kMainArgumentsResourceId), plan.mainArguments));
  }
  if (plan.newIcons) {
    const image::ResourceKey groupType = id(image::kTypeGroupIcon);
    const image::ImageResource* stubGroup = image::findResource(resources, groupType);
    const image::ResourceKey groupName = stubGroup != nullptr ? stubGroup->name : id(kDefaultIconGroupId);
    image::removeResources(&resources, id(image::kTypeIcon));
    image::removeResources(&resources, groupType);
    for (std::size_t i = 0; i < plan.icons.size(); ++i) {
      resources.push_back(
          image::neutralResource(id(image::kTypeIcon), id(static_cast<unsigned>(i + 1)), plan.icons[i].data));
    }
    launcher->iconGroup = image::buildIconGroup(plan.icons);
    resources.push_back(image::neutralResource(groupType, groupName, launcher->iconGroup));
  }
  replace(&resources, id(format::kAttachedDataResourceType), id(format::kAttachedDataResourceId), attached);
  image::Outcome refused;
  if (!image::planImage(plan.image, std::move(resources), &launcher->layout, &refused)) {
    *error = image::outcomeText(refused);
    return false;
  }
  image::setSubsystem(&launcher->layout, plan.subsystem);
  image::sealImage(&launcher->layout);
  return true;
}

}  // namespace pack
