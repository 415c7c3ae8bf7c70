// The settings line of `list` (see settings_listing.h).
#include "packer/settings_listing.h"

#include "format/launcher_settings.h"

namespace pack {

namespace {
// Builds the settings line from a launcher's resources, looking each one up by its numeric type
// and id. The settings resource is decoded first, and its values decide what else is read: the
// splash resource is looked up only when the progress window is on. The lookup gives a pointer
// into the caller's list, or null when there is no match.
const image::ImageResource* findData(const std::vector<image::ImageResource>& resources, unsigned id) {
  for (const image::ImageResource& r : resources) {
    if (r.type == image::ResourceKey::number(format::kSettingsResourceType) &&
        r.name == image::ResourceKey::number(static_cast<std::uint16_t>(id))) {
      return &r;
    }
  }
  return nullptr;
}
}  // namespace

std::string settingsListing(const std::vector<image::ImageResource>& resources, bool console) {
  format::LauncherSettings settings;
  const image::ImageResource* found = findData(resources, format::kSettingsResourceId);
  std::string line = "settings: ";
  if (found != nullptr && !format::decodeSettings(found->bytes, found->size, &settings)) {
    line += "unreadable, the defaults hold: ";
  }
  if (console) {
    line += "no progress window and no error dialog (a console launcher shows neither)";
  } else if (settings.progressWindow) {
    line += "progress window auto (after " + std::to_string(settings.progressDelayMs) + " ms";
    const image::ImageResource* splash = findData(resources, format::kSplashResourceId);
    if (splash != nullptr) {
      const format::SplashKind kind = format::splashKind(splash->bytes, splash->size);
      line += std::string(", splash ") +
              (kind == format::SplashKind::kPng   ? "PNG"
               : kind == format::SplashKind::kBmp ? "BMP"
                                                  : "of unknown kind") +
              " of " + std::to_string(splash->size) + " bytes";
    }
    line += ")";
  } else {
    line += "progress window never";
  }
  if (!console) line += settings.errorDialog ? ", error dialog on" : ", error dialog off";
  if (settings.elevated) line += ", elevated";
  if (settings.keepOldVersions) line += ", old versions kept";
  return line + "\n";
}

}  // namespace pack
