// What pack records in a launcher for its extraction directory's index
// (format/dir_index.h): the reuse check, whether its starts keep the
// application's old versions, and which launcher it is (the
// application's identity from its extraction spec, the archive's from the
// attached data; format/launcher_identity.h), as entries of the launcher
// settings resource beside what the launcher's appearance put there.
#pragma once

#include <string>

#include "format/launcher_settings.h"
#include "packer/launcher_plan.h"

namespace pack {

// Sets the entries in `plan->settings`. Called once before the long work
// with empty `attached` (the resource then has its final size, for the
// plan's check) and again with the attached data.
void recordLauncherIdentity(LauncherPlan* plan, const std::u16string& spec, const std::string& attached,
                            format::ReuseCheck check, bool keepOldVersions);

}  // namespace pack
