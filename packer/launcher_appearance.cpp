// The launcher's appearance (see launcher_appearance.h).
#include "packer/launcher_appearance.h"

#include "format/launcher_settings.h"
#include "format/spec_template.h"
#include "image/pe_layout.h"
#include "image/program_facts.h"
#include "packer/text_forms.h"

namespace pack {

namespace {
constexpr std::uint16_t kManifestResourceId = 1;

// A version number as the text beside it ("1.2.3.4", ASCII).
std::u16string versionText(const image::VersionNumber& n) {
  const std::string text = image::versionNumberText(n);
  return std::u16string(text.begin(), text.end());
}

image::ResourceKey id(std::uint16_t value) { return image::ResourceKey::number(value); }

// The options' fields over `info`, which is the program's or a fresh one.
void applyVersionOptions(const ShipOptions& options, bool fresh, image::VersionInfo* info) {
  if (options.fileVersionGiven) {
    info->fileVersion = options.fileVersion;
    image::setVersionString(info, image::kFileVersionText, versionText(options.fileVersion));
  }
  if (options.productVersionGiven) {
    info->productVersion = options.productVersion;
    image::setVersionString(info, image::kProductVersionText, options.productVersionText);
  } else if (fresh) {
    // A new resource names one version for both, as resource compilers do
    // when only one is given.
    info->productVersion = info->fileVersion;
    if (options.fileVersionGiven) {
      image::setVersionString(info, image::kProductVersionText, versionText(options.fileVersion));
    }
  }
  for (const auto& t : options.texts) image::setVersionString(info, t.first, t.second);
}

// The summary's lines on the version information: each number and the
// texts with where they came from; a warning on a file version of 0.0.0.0,
// which installers and application-control rules compare.
void describeVersion(const image::VersionInfo& info, const ShipOptions& options, bool fromProgram,
                     const std::string& programName, LauncherAppearance* appearance) {
  const std::string program = "from " + programName;
  const std::string fileSource = options.fileVersionGiven ? "--file-version"
                                 : fromProgram            ? program
                                               : "none given: " + programName + " has no version information";
  const std::string productSource = options.productVersionGiven ? "--product-version"
                                    : fromProgram               ? program
                                                                : "as the file version";
  appearance->summary.push_back("version " + image::versionNumberText(info.fileVersion) + " (" + fileSource +
                                "), product version " + image::versionNumberText(info.productVersion) + " (" +
                                productSource + ")");
  // Each text set by an option, with its option; the rest are the program's.
  std::vector<std::pair<std::u16string, std::string>> byOption;
  if (options.fileVersionGiven) byOption.emplace_back(image::kFileVersionText, "--file-version");
  if (options.productVersionGiven) {
    byOption.emplace_back(image::kProductVersionText, "--product-version");
  } else if (!fromProgram && options.fileVersionGiven) {
    byOption.emplace_back(image::kProductVersionText, "--file-version");
  }
  for (const auto& t : options.texts) byOption.emplace_back(t.first, utf8(optionOfField(t.first)));
  std::string taken, given;
  for (const auto& field : info.strings) {
    std::string option;
    for (const auto& o : byOption) {
      if (o.first == field.first) option = o.second;
    }
    if (option.empty()) {
      taken += (taken.empty() ? "" : ", ") + utf8(field.first);
    } else {
      given += ", " + utf8(field.first) + " (" + option + ")";
    }
  }
  if (!taken.empty() || !given.empty()) {
    appearance->summary.push_back("version texts: " +
                                  (taken.empty() ? given.substr(2) : taken + " (" + program + ")" + given));
  }
  if (info.fileVersion == image::VersionNumber()) {
    const std::string why = options.fileVersionGiven ? "as --file-version gives it"
                            : fromProgram            ? "as " + programName + " carries it"
                                                     : programName + " has no version information to take it from";
    appearance->warnings.push_back("the launcher's file version is 0.0.0.0 (" + why +
                                   "): installers and application-control rules compare it; pack with --file-version "
                                   "A.B.C.D");
  }
}

std::string subsystemName(std::uint16_t s) {
  return s == image::kSubsystemWindowsConsole ? "console" : s == image::kSubsystemWindowsGui ? "windows" : "other";
}

// The main program's resources, read once for the sections below: from a
// 64-bit or a 32-bit program alike (the system runs both). One whose image
// cannot be read gives none, with a warning; the subsystem is then still
// found by readSubsystem, which needs only the headers.
struct ProgramResources {
  bool read = false;
  std::vector<image::ImageResource> resources;
};

ProgramResources readProgramResources(const unsigned char* program, std::uint64_t programSize,
                                      const std::string& programName, LauncherAppearance* appearance) {
  ProgramResources found;
  image::PeImage programImage;
  image::Outcome why;
  found.read = image::readPeImage(program, programSize, &programImage, &why, image::ImageKinds::kEither) &&
               image::readResources(programImage, &found.resources, &why);
  if (!found.read) {
    appearance->warnings.push_back("the resources of the main program '" + programName + "' cannot be read (" +
                                   image::outcomeText(why) +
                                   "): its icon, version information and manifest are not taken over");
  }
  return found;
}

// The subsystem: --subsystem's, else the program's (windows or console),
// else the stub's.
void chooseSubsystem(LauncherPlan* plan, const unsigned char* program, std::uint64_t programSize,
                     const std::string& programName, const ShipOptions& options, LauncherAppearance* appearance) {
  std::uint16_t own = 0;
  std::string subsystemSource = "the stub's: " + programName + " names neither";
  plan->subsystem = plan->image.subsystem;
  if (options.subsystem == SubsystemChoice::kWindows) {
    plan->subsystem = image::kSubsystemWindowsGui;
    subsystemSource = "--subsystem";
  } else if (options.subsystem == SubsystemChoice::kConsole) {
    plan->subsystem = image::kSubsystemWindowsConsole;
    subsystemSource = "--subsystem";
  } else if (image::readSubsystem(program, programSize, &own) &&
             (own == image::kSubsystemWindowsGui || own == image::kSubsystemWindowsConsole)) {
    plan->subsystem = own;
    subsystemSource = "from " + programName;
  }
  appearance->summary.push_back(subsystemName(plan->subsystem) + " subsystem (" + subsystemSource + ")");
}

// The version information: the program's with the options' fields over it,
// or a fresh one when only the options give one, or none. False with
// `error` set when it does not fit its resource.
bool chooseVersion(LauncherPlan* plan, const ProgramResources& fromImage, const std::string& programName,
                   const ShipOptions& options, LauncherAppearance* appearance, std::string* error) {
  image::VersionInfo info;
  image::Outcome why;
  const image::Presence taken =
      fromImage.read ? image::readProgramVersion(fromImage.resources, &info, &why) : image::Presence::kAbsent;
  if (taken == image::Presence::kMalformed) {
    appearance->warnings.push_back("the version information of '" + programName + "' cannot be read (" +
                                   image::outcomeText(why) + "): it is not taken over");
  }
  const bool fromProgram = taken == image::Presence::kFound;
  if (fromProgram || options.setsVersion()) {
    if (!fromProgram) info = image::VersionInfo();
    applyVersionOptions(options, !fromProgram, &info);
    if (!image::encodeVersionInfo(info, &plan->version, &why)) {
      *error = image::outcomeText(why);
      return false;
    }
    describeVersion(info, options, fromProgram, programName, appearance);
  } else {
    appearance->summary.push_back("no version information (" + programName +
                                  (taken == image::Presence::kMalformed ? "'s cannot be read)" : " has none)"));
  }
  return true;
}

// The icons: --icon's (already on the plan), else the program's, else the
// stub's.
void chooseIcons(LauncherPlan* plan, const ProgramResources& fromImage, const std::string& programName, bool iconGiven,
                 LauncherAppearance* appearance) {
  if (iconGiven) {
    appearance->summary.push_back("icon (--icon)");
    return;
  }
  if (fromImage.read) {
    image::Outcome why;
    const image::Presence icons = image::readIconGroup(fromImage.resources, &plan->icons, &why);
    if (icons == image::Presence::kMalformed) {
      appearance->warnings.push_back("the icon group of '" + programName + "' cannot be taken (" +
                                     image::outcomeText(why) + "): the launcher keeps the stub's icon");
    }
    plan->newIcons = !plan->icons.empty();
  }
  appearance->summary.push_back(plan->newIcons ? "icon (from " + programName + ")"
                                               : "icon (the stub's: " + programName + " has none it can give)");
}

// The execution level of the launcher's manifest: the stub's, or
// --execution-level's written into the stub's manifest; a warning when the
// program asks for more than the launcher runs at. Sets `level` to the level
// chosen. False with `error` set when the stub's manifest cannot take the
// level asked for.
bool chooseLevel(LauncherPlan* plan, const ProgramResources& fromImage, const std::string& programName,
                 const ShipOptions& options, LauncherAppearance* appearance, image::ExecutionLevel* level,
                 std::string* error) {
  image::ExecutionLevel launcherLevel = image::ExecutionLevel::kAsInvoker;
  const image::ImageResource* manifest =
      image::findResource(plan->resources, id(image::kTypeManifest), id(kManifestResourceId));
  if (manifest != nullptr) {
    const std::string text(reinterpret_cast<const char*>(manifest->bytes), manifest->size);
    image::readExecutionLevel(text, &launcherLevel);
    if (options.levelGiven && options.level != launcherLevel) {
      plan->manifest = text;
      image::Outcome why;
      if (!image::setExecutionLevel(&plan->manifest, options.level, &why)) {
        *error = "the launcher stub's manifest cannot take --execution-level: " + image::outcomeText(why);
        return false;
      }
      launcherLevel = options.level;
    }
  } else if (options.levelGiven) {
    *error = "the launcher stub has no manifest to take --execution-level";
    return false;
  }
  image::ExecutionLevel programLevel;
  if (fromImage.read && image::readProgramLevel(fromImage.resources, &programLevel) == image::Presence::kFound &&
      programLevel > launcherLevel) {
    appearance->warnings.push_back(
        "the main program '" + programName + "' asks to run " + image::executionLevelName(programLevel) +
        " but the launcher runs " + image::executionLevelName(launcherLevel) +
        ": started by a user who is not elevated, the program would fail to start (error 740); pack with "
        "--execution-level " +
        image::executionLevelName(programLevel));
  }
  appearance->summary.push_back(std::string("runs ") + image::executionLevelName(launcherLevel) +
                                (options.levelGiven ? " (--execution-level)" : " (the stub's manifest)"));
  if (launcherLevel != image::ExecutionLevel::kAsInvoker) appearance->level = image::executionLevelName(launcherLevel);
  *level = launcherLevel;
  return true;
}

// The launcher settings resource: what the launcher reads at a start.
void chooseSettings(LauncherPlan* plan, const ShipOptions& options, image::ExecutionLevel launcherLevel) {
  format::LauncherSettings settings;
  if (launcherLevel != image::ExecutionLevel::kAsInvoker) settings.elevated = true;
  settings.progressWindow = options.progressWindow;
  settings.progressDelayMs = options.progressDelayMs;
  settings.errorDialog = options.errorDialog;
  plan->settings = format::encodeSettings(settings);
}
}  // namespace

bool chooseAppearance(LauncherPlan* plan, const unsigned char* program, std::uint64_t programSize,
                      const std::string& programName, const ShipOptions& options, bool iconGiven,
                      LauncherAppearance* appearance, std::string* error) {
  *appearance = LauncherAppearance();
  const ProgramResources fromImage = readProgramResources(program, programSize, programName, appearance);
  chooseSubsystem(plan, program, programSize, programName, options, appearance);
  if (!chooseVersion(plan, fromImage, programName, options, appearance, error)) return false;
  chooseIcons(plan, fromImage, programName, iconGiven, appearance);
  image::ExecutionLevel launcherLevel = image::ExecutionLevel::kAsInvoker;
  if (!chooseLevel(plan, fromImage, programName, options, appearance, &launcherLevel, error)) return false;
  chooseSettings(plan, options, launcherLevel);
  return true;
}

std::string elevatedSpecWarning(const LauncherAppearance& appearance, const std::u16string& spec) {
  if (appearance.level.empty()) return std::string();
  for (std::size_t at = 0;;) {
    const format::SpecToken token = format::nextSpecToken(spec.c_str(), at);
    if (token.kind == format::kSpecTokenEnd) return std::string();
    at = token.next;
    if (token.kind != format::kSpecTokenKey ||
        (token.key != format::kSpecKeyCacheDir && token.key != format::kSpecKeyHome &&
         token.key != format::kSpecKeyTemp)) {
      continue;
    }
    const std::string key = std::string("{") + format::kSpecKeys[token.key] + "}";
    return "the launcher runs " + appearance.level + " and unpacks below " + key +
           ", a folder its user can change without elevation: an elevated start there refuses an extraction "
           "folder that the user made or could replace; unpack where only administrators can write, for "
           "example --extraction-spec '{PROGRAM_DIR}\\NAME' for an application installed under Program Files";
  }
}

}  // namespace pack
