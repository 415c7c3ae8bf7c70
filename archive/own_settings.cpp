// Settings resource lookup (see own_settings.h).
#include "archive/own_settings.h"

#include "base/fatal.h"
#include "base/own_resource.h"

namespace launcher {

format::LauncherSettings readLauncherSettings() {
  format::LauncherSettings settings;
  const OwnResource resource = ownResource(format::kSettingsResourceType, format::kSettingsResourceId);
  if (resource.bytes != nullptr) format::decodeSettings(resource.bytes, resource.size, &settings);
  return settings;
}

format::MainArguments readMainArguments() {
  format::MainArguments arguments;
  const OwnResource resource = ownResource(format::kSettingsResourceType, format::kMainArgumentsResourceId);
  if (resource.bytes != nullptr && !format::decodeMainArguments(resource.bytes, resource.size, &arguments)) {
    silentAbort();
  }
  return arguments;
}

}  // namespace launcher
