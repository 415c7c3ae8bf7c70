// How the launcher presents the program it starts: the version information
// (the program's own, with the options' fields over it), the icons (the
// program's icon group when no --icon is given), the subsystem (the
// program's own unless --subsystem says otherwise) and the execution level
// of the launcher's manifest (with a warning when the program asks for
// more). Worked out from the stub read into the launcher's plan and from
// the program's bytes, and set on that plan; what the user is told about it
// is the appearance.
#pragma once

#include <string>
#include <vector>

#include "packer/launcher_plan.h"
#include "packer/ship_options.h"

namespace pack {

struct LauncherAppearance {
  std::string level;                  // the launcher's execution level when it can elevate; empty: asInvoker
  std::vector<std::string> warnings;  // for the user, one sentence each
  std::vector<std::string> summary;   // the summary's lines, each with its source: "console subsystem
                                      // (from app.exe)", "version 2.1.0.0 (--file-version), ...", ...
};

// Works the appearance out and sets it on `plan`, which holds the stub read (and
// --icon's icons when `iconGiven`): the subsystem, the version information,
// the manifest at the chosen level, the launcher settings, and the
// program's icons unless --icon chose them. `program` is the main program's
// bytes (`programSize` of them), named `programName` in messages. False
// with `error` set when the stub's manifest cannot take the level or the
// version information does not fit.
bool chooseAppearance(LauncherPlan* plan, const unsigned char* program, std::uint64_t programSize,
                      const std::string& programName, const ShipOptions& options, bool iconGiven,
                      LauncherAppearance* appearance, std::string* error);

// The warning for a launcher that can elevate and unpacks below a folder
// its user can change without elevation ({CACHE_DIR}, {HOME}, {TEMP}),
// where an elevated start refuses any folder the user made or could
// replace; empty when there is nothing to warn about.
std::string elevatedSpecWarning(const LauncherAppearance& appearance, const std::u16string& spec);

}  // namespace pack
