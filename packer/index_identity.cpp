// The launcher's identity in its settings (see index_identity.h).
#include "packer/index_identity.h"

#include "format/launcher_identity.h"
#include "format/version_placeholder.h"

namespace pack {

void recordLauncherIdentity(LauncherPlan* plan, const std::u16string& spec, const std::string& attached,
                            format::ReuseCheck check, bool keepOldVersions) {
  format::LauncherSettings settings;
  if (!plan->settings.empty()) {
    format::decodeSettings(reinterpret_cast<const unsigned char*>(plan->settings.data()), plan->settings.size(),
                           &settings);
  }
  settings.reuseCheck = check;
  settings.keepOldVersions = keepOldVersions;
  settings.identified = true;
  settings.application = format::applicationIdentity(spec);
  settings.archive = format::archiveIdentity(attached.data(), attached.size());
  std::size_t tail = 0;
  settings.versionPlaced = format::versionComponentTail(spec, &tail) && tail <= 0xFFFF;
  settings.versionTailUnits = settings.versionPlaced ? static_cast<std::uint16_t>(tail) : 0;
  plan->settings = format::encodeSettings(settings);
}

}  // namespace pack
