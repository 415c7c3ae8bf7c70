// How the launcher presents the program it starts: the version information
// (the program's own, with the options' fields over it), the icons (the
// program's icon group when no --icon is given), the subsystem (the
// program's own unless --subsystem says otherwise) and the execution level
// of the launcher's manifest (with a warning when the program asks for
// more). Worked out from the launcher's plan (the stub read) and the
// program's bytes, then put on the plan.
#pragma once

#include <string>
#include <vector>

#include "image/icon_group.h"
#include "packer/launcher_plan.h"
#include "packer/ship_options.h"

namespace pack {

struct LauncherDress {
  std::uint16_t subsystem = 0;         // the launcher's subsystem field
  std::string version;                 // the RT_VERSION resource; empty: none
  std::string manifest;                // the stub's manifest at the chosen level; empty: the stub's as is
  std::string settings;                // the launcher settings resource (format/launcher_settings.h); empty: none
  std::string level;                   // the launcher's execution level when it can elevate; empty: asInvoker
  std::string splash;                  // the splash image resource (--splash's bytes); empty: none
  bool programIcons = false;           // `icons` are the program's own
  std::vector<image::IconImage> icons; // the program's icon group, when taken
  std::vector<std::string> warnings;   // for the user, one sentence each
  std::vector<std::string> summary;    // the summary's lines, each with its source: "console subsystem
                                       // (from app.exe)", "version 2.1.0.0 (--file-version), ...", ...
};

// Works the dress out. `plan` holds the stub read, `program` is the main
// program's bytes (`programSize` of them), named `programName` in messages; `iconGiven` tells whether
// --icon chose the icons. False with `error` set when the stub's manifest
// cannot take the level or the version information does not fit.
bool dressLauncher(const LauncherPlan& plan, const unsigned char* program, std::uint64_t programSize,
                   const std::string& programName, const ShipOptions& options, bool iconGiven, LauncherDress* dress,
                   std::string* error);

// The warning for a launcher that can elevate and unpacks below a folder
// its user can change without elevation ({CACHE_DIR}, {HOME}, {TEMP}),
// where an elevated start refuses any folder the user made or could
// replace; empty when there is nothing to warn about.
std::string elevatedSpecWarning(const LauncherDress& dress, const std::u16string& spec);

// Puts the dress on the plan: its subsystem, its version, manifest,
// settings and splash in place of the stub's own resources, and the
// program's icons when it took them (the icons and the splash are moved).
void dressPlan(LauncherDress* dress, LauncherPlan* plan);

}  // namespace pack
