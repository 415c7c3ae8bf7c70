// The options of `pack` that make a launcher ready to ship on Windows:
// version information fields, the subsystem, the manifest's execution
// level, the sign command, the progress window; their value checks live
// here, in one place, and the option table (option_table.cpp) hands each
// option's value to its own procedure.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "format/launcher_settings.h"
#include "image/manifest_level.h"
#include "image/version_info.h"

namespace pack {

// A version text field beyond this many UTF-16 units is refused: the whole
// version resource must stay within 64 KiB, and no file-properties window
// shows more.
constexpr std::size_t kMaxVersionTextUnits = 1024;

enum class SubsystemChoice { kProgram, kWindows, kConsole };

struct ShipOptions {
  bool fileVersionGiven = false;
  image::VersionNumber fileVersion;
  bool productVersionGiven = false;
  image::VersionNumber productVersion;  // the numeric part of productVersionText
  std::u16string productVersionText;
  // Texts set by --product-name, --company-name, --file-description,
  // --copyright, --original-filename: (the resource's field name, value).
  std::vector<std::pair<std::u16string, std::u16string>> texts;
  SubsystemChoice subsystem = SubsystemChoice::kProgram;
  bool levelGiven = false;
  image::ExecutionLevel level = image::ExecutionLevel::kAsInvoker;
  std::wstring signCommand;  // empty: no signing
  // What a user sees of a start: --progress-window auto|never,
  // --progress-delay MS, --splash FILE (read by pack), --no-error-dialog.
  bool progressWindow = true;
  std::uint32_t progressDelayMs = format::kDefaultProgressDelayMs;
  std::wstring splash;  // empty: the icon and the name
  bool errorDialog = true;

  bool setsVersion() const { return fileVersionGiven || productVersionGiven || !texts.empty(); }
};

// The option that sets the version text `field` ("--product-name" for
// ProductName); empty for a field no text option sets.
std::wstring optionOfField(const std::u16string& field);

// Each option's check and record, one procedure an option (the option
// table names which): each checks `value` and records it in `options`, or
// returns false with `error` set to the end of a sentence that begins "the
// option --x " ("takes ..., not '...'").
// --product-name, --company-name, --file-description, --copyright and
// --original-filename: the version text `field` (image::kProductName, ...).
bool setVersionText(const char16_t* field, const std::wstring& value, ShipOptions* options, std::string* error);
bool setFileVersion(const std::wstring& value, ShipOptions* options, std::string* error);
bool setProductVersion(const std::wstring& value, ShipOptions* options, std::string* error);
bool setSubsystem(const std::wstring& value, ShipOptions* options, std::string* error);
bool setExecutionLevel(const std::wstring& value, ShipOptions* options, std::string* error);
bool setSignCommand(const std::wstring& value, ShipOptions* options, std::string* error);
bool setProgressWindow(const std::wstring& value, ShipOptions* options, std::string* error);
bool setProgressDelay(const std::wstring& value, ShipOptions* options, std::string* error);
bool setSplash(const std::wstring& value, ShipOptions* options, std::string* error);

}  // namespace pack
