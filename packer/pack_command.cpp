// `pack`: the application folder into a launcher. Every check that can
// refuse the job runs before the long work begins, and the launcher is
// written to a temporary file that takes the output's name only when it is
// complete, so a refusal or a failure never leaves a half-written output.
#include <windows.h>

#include <cstdio>

#include "format/attached_format.h"
#include "format/spec_template.h"
#include "packer/app_tree.h"
#include "packer/archive_builder.h"
#include "packer/commands.h"
#include "packer/console_text.h"
#include "packer/file_io.h"
#include "packer/icon_file.h"
#include "packer/launcher_image.h"
#include "packer/path_forms.h"
#include "packer/progress.h"
#include "packer/spec_slot_writer.h"
#include "packer/stub_writer.h"
#include "packer/text_forms.h"

namespace pack {

namespace {
constexpr const wchar_t* kDefaultStubName = L"ormix-launcher.exe";

std::wstring defaultStubPath() {
  std::wstring own(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, &own[0], static_cast<DWORD>(own.size()));
    if (n == 0) return kDefaultStubName;
    if (n < own.size()) {
      own.resize(n);
      break;
    }
    own.resize(own.size() * 2);
  }
  const std::size_t slash = own.find_last_of(L'\\');
  return (slash == std::wstring::npos ? std::wstring() : own.substr(0, slash + 1)) + kDefaultStubName;
}

bool checkSpec(const std::wstring& given, std::string* error) {
  const std::u16string spec = units(given);
  const format::SpecTemplateCheck check = format::checkSpecTemplate(spec);
  if (check.problem != format::kSpecOk) {
    *error = "the extraction spec '" + utf8(spec) + "' is refused: " +
             format::describeSpecTemplateProblem(check.problem);
    if (check.problem == format::kSpecStrayClose || check.problem == format::kSpecEmptyKey ||
        check.problem == format::kSpecUnknownKey || check.problem == format::kSpecHasNul) {
      *error += " (at character " + std::to_string(check.position + 1) + ")";
    }
    return false;
  }
  if (check.droppedPlaceholder) {
    reportWarning("the extraction spec '" + utf8(spec) + "' ends inside the placeholder '" +
                  utf8(spec.substr(check.openPosition)) +
                  "', which has no closing '}': the launcher leaves it out");
  }
  return true;
}

bool loadIcon(const std::wstring& path, std::vector<IconImage>* images, std::string* error) {
  std::string bytes, why;
  if (!readWholeFile(path, &bytes, &why)) {
    *error = "cannot read the icon '" + utf8(path) + "': " + why;
    return false;
  }
  if (!parseIconFile(bytes, images, &why)) {
    *error = "the icon '" + utf8(path) + "' is not a valid .ico file: " + why;
    return false;
  }
  return true;
}

// The stub's bytes with the spec slot set (when a spec is given).
bool loadStub(const std::wstring& path, const CommandLine& line, std::string* image,
              std::string* error) {
  std::string why;
  if (!readWholeFile(path, image, &why)) {
    *error = "cannot read the launcher stub '" + utf8(path) + "': " + why;
    return false;
  }
  std::size_t slot = 0;
  unsigned char* bytes = reinterpret_cast<unsigned char*>(&(*image)[0]);
  const SlotSearch found = findSpecSlot(bytes, image->size(), &slot);
  if (found != kSlotFound) {
    *error = "the launcher stub '" + utf8(path) + "' cannot be used: " + describeSlotSearch(found);
    return false;
  }
  if (line.specGiven) writeSpecSlot(bytes, slot, units(line.spec));
  return true;
}

// Whether the launcher can be written from this stub, found before the long
// work begins: the launcher planned with empty attached data. A signed
// stub's certificate table cannot hold for the new image and is left out.
bool checkStubImage(const std::wstring& path, const std::string& image, const std::vector<IconImage>* icons,
                    std::string* error) {
  LauncherImage launcher;
  std::string why;
  if (!planLauncher(image, icons, std::string(), &launcher, &why)) {
    *error = "the launcher stub '" + utf8(path) + "' cannot be used: " + why;
    return false;
  }
  if (launcher.plan.certificateBytes != 0) {
    reportWarning("the launcher stub '" + utf8(path) + "' is signed; its signature (a certificate table of " +
                  std::to_string(launcher.plan.certificateBytes) +
                  " bytes) cannot hold for the new launcher and is left out: sign the launcher again");
  }
  return true;
}

bool samePath(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                              static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// The output may not be any file the job reads.
bool checkOutput(const std::wstring& output, const std::wstring& stub, const std::wstring& icon,
                 const std::vector<AppFile>& files, std::string* error) {
  const std::wstring full = fullPath(output);
  if (full.empty()) {
    *error = "the output path '" + utf8(output) + "' is not a valid path";
    return false;
  }
  if (isDirectory(output)) {
    *error = "the output '" + utf8(output) + "' is a folder";
    return false;
  }
  FileIdentity out;
  const bool exists = fileIdentity(output, &out);
  auto clash = [&](const std::wstring& input) {
    FileIdentity in;
    return samePath(full, fullPath(input)) || (exists && fileIdentity(input, &in) && in == out);
  };
  std::wstring hit;
  if (clash(stub)) hit = L"the launcher stub";
  if (hit.empty() && !icon.empty() && clash(icon)) hit = L"the icon";
  for (std::size_t i = 0; hit.empty() && i < files.size(); ++i) {
    if (clash(files[i].path)) hit = L"the application file '" + wide(files[i].name) + L"'";
  }
  if (!hit.empty()) {
    *error = "the output '" + utf8(output) + "' is " + utf8(hit) + ", an input of this job";
    return false;
  }
  return true;
}

std::string percent(std::uint64_t part, std::uint64_t whole) {
  if (whole == 0) return "-";
  char text[16];
  std::snprintf(text, sizeof text, "%.1f%%", 100.0 * static_cast<double>(part) / static_cast<double>(whole));
  return text;
}
}  // namespace

int runPack(const CommandLine& line) {
  const ULONGLONG started = GetTickCount64();
  const std::wstring& appDir = line.operands[0];
  const std::wstring stub = line.stub.empty() ? defaultStubPath() : line.stub;
  std::string error;

  if (!isDirectory(appDir)) {
    reportError("the application folder '" + utf8(appDir) + "' is not a folder");
    return kExitFailed;
  }
  if (line.specGiven && !checkSpec(line.spec, &error)) {
    reportError(error);
    return kExitFailed;
  }
  std::vector<IconImage> icons;
  if (!line.icon.empty() && !loadIcon(line.icon, &icons, &error)) {
    reportError(error);
    return kExitFailed;
  }
  std::string image;
  if (!loadStub(stub, line, &image, &error) ||
      !checkStubImage(stub, image, line.icon.empty() ? nullptr : &icons, &error)) {
    reportError(error);
    return kExitFailed;
  }
  std::vector<AppFile> files;
  if (!collectAppFiles(appDir, &files, &error) ||
      !orderAppFiles(&files, mainProgramName(line.mainName), &error) ||
      !checkOutput(line.output, stub, line.icon, files, &error)) {
    reportError(error);
    return kExitFailed;
  }

  std::string attached;
  const BuildResult built =
      buildAttachedDataFromFiles(files, line.compress, format::kMaxAttachedBytes, &attached, &error);
  if (built != kBuildOk) {
    reportError(error);
    return kExitFailed;
  }
  if (!writeLauncherFile(line.output, image, line.icon.empty() ? nullptr : &icons, attached, &error)) {
    reportError(error);
    return kExitFailed;
  }

  if (!line.quiet) {
    std::uint64_t content = 0;
    for (const AppFile& f : files) content += f.size;
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f s",
                  static_cast<double>(GetTickCount64() - started) / 1000.0);
    writeOut("wrote " + utf8(line.output) + ": " + std::to_string(files.size()) + " files, " +
             formatBytes(content) + " packed into " + formatBytes(attached.size()) + " of attached data (" +
             percent(attached.size(), content) + "), level " + std::to_string(line.compress.level) +
             ", " + seconds + "\n");
  }
  return kExitOk;
}

}  // namespace pack
