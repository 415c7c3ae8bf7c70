// `pack`: the application folder into a launcher. Every check that can
// refuse the job runs before the long work begins, and the launcher is
// written to a temporary file that takes the output's name only when it is
// complete, so a refusal or a failure never leaves a half-written output.
#include <chrono>
#include <cstdio>

#include "format/attached_format.h"
#include "format/launcher_settings.h"
#include "format/main_arguments.h"
#include "format/spec_template.h"
#include "format/launcher_identity.h"
#include "format/version_placeholder.h"
#include "image/image_headers.h"
#include "image/program_facts.h"
#include "packer/app_tree.h"
#include "packer/file_source.h"
#include "packer/commands.h"
#include "packer/console_text.h"
#include "packer/file_io.h"
#include "packer/icon_file.h"
#include "packer/index_identity.h"
#include "packer/launcher_appearance.h"
#include "packer/launcher_plan.h"
#include "packer/main_command.h"
#include "packer/path_forms.h"
#include "packer/pe_check.h"
#include "packer/progress.h"
#include "packer/sign_command.h"
#include "packer/spec_rules.h"
#include "packer/spec_slot_writer.h"
#include "packer/stub_writer.h"
#include "packer/system_facts.h"
#include "packer/text_forms.h"

namespace pack {

namespace {
// The stubs beside the packer, one for each machine (see stubFor).
const wchar_t* stubFileName(StubMachine machine) {
  return machine == StubMachine::kArm64 ? L"ormix-launcher-arm64.exe" : L"ormix-launcher.exe";
}

std::wstring defaultStubPath(StubMachine machine) {
  const std::wstring own = ownProgramPath();
  const std::size_t slash = own.find_last_of(kPathSeparator);
  return (slash == std::wstring::npos ? std::wstring() : own.substr(0, slash + 1)) + stubFileName(machine);
}

// Whether the main program holds ARM64 code beside x64 code (ARM64EC,
// ARM64X). A program that can't be read as an image says no here; reading
// it for the launcher's appearance then says why.
bool holdsHybridCode(const AppFile& main) {
  MappedFile program;
  std::string why;
  if (!mapWholeFile(main.path, &program, &why)) return false;
  image::PeImage pe;
  image::Outcome refused;
  const bool hybrid = image::readPeImage(program.bytes, program.size, &pe, &refused, image::ImageKinds::kEither) &&
                      image::holdsHybridCode(pe);
  unmapFile(&program);
  return hybrid;
}

// Without --extraction-spec, each launcher unpacks into a folder of its
// own, named after its file, and each build of it into a folder of its
// own below that: {CACHE_DIR}\<output name less .exe>\{VERSION}, so that
// an update never rewrites the files a running copy uses. (The stub's
// compiled-in spec names one build machine's folder and would be shared by
// every application packed without a spec.)
std::wstring defaultSpecFor(const std::wstring& output) {
  const std::size_t slash = output.find_last_of(L"\\/");
  std::wstring name = slash == std::wstring::npos ? output : output.substr(slash + 1);
  const std::size_t dot = name.size() >= 4 ? name.size() - 4 : std::wstring::npos;
  if (dot != std::wstring::npos && sameIgnoringCase(units(name.substr(dot)), u".exe")) {
    name.resize(dot);
  }
  return L"{CACHE_DIR}\\" + name + L"\\{VERSION}";
}

// What the launcher will read where `spec` holds {VERSION}: for the
// checks, text of the placeholder's own length (so that a position named
// in a message is the user's) that no check treats as special; for the
// slot, the identifier of `attached`.
std::u16string withVersionForChecks(const std::u16string& spec) {
  return format::replaceVersionPlaceholders(spec, u"_VERSION_");
}
std::u16string withVersionOf(const std::u16string& spec, const std::string& attached) {
  return format::replaceVersionPlaceholders(
      spec, format::versionIdentifier(format::archiveIdentity(attached.data(), attached.size())));
}

bool checkSpec(const std::wstring& given, std::string* error) {
  const std::u16string spec = withVersionForChecks(units(given));
  format::SpecTemplateCheck check = format::checkSpecTemplate(spec);
  if (check.problem == format::kOk &&
      withVersionOf(units(given), std::string()).size() > format::kMaxSpecTemplateUnits) {
    check.problem = format::kSpecTooLong;  // only once {VERSION} is replaced
  }
  if (check.problem != format::kOk) {
    *error = "the extraction spec '" + utf8(units(given)) + "' is refused: " + format::outcomeName(check.problem);
    if (check.problem == format::kSpecTooLong && format::countVersionPlaceholders(units(given)) != 0) {
      *error +=
          " once each {VERSION} is replaced by its " + std::to_string(format::kVersionIdentifierDigits) + " digits";
    }
    if (check.problem == format::kSpecStrayClose || check.problem == format::kSpecEmptyKey ||
        check.problem == format::kSpecUnknownKey || check.problem == format::kSpecHasNul) {
      *error += " (at character " + std::to_string(check.position + 1) + ")";
    }
    if (check.problem == format::kSpecUnknownKey) *error += "; pack also replaces {VERSION}";
    return false;
  }
  std::string why;
  if (!checkSpecPlace(spec, &why)) {
    *error = "the extraction spec '" + printable(units(given)) + "' is refused: " + why;
    return false;
  }
  if (check.droppedPlaceholder) {
    reportWarning("the extraction spec '" + utf8(units(given)) + "' ends inside the placeholder '" +
                  utf8(spec.substr(check.openPosition)) + "', which has no closing '}': the launcher leaves it out");
  }
  return true;
}

// A whole input file of `what` within its budget; false with `error` set.
bool readInput(const std::wstring& path, const std::string& what, std::uint64_t maxBytes, std::string* bytes,
               std::string* error) {
  std::string why;
  switch (readWholeFile(path, maxBytes, bytes, &why)) {
    case WholeRead::kRead: return true;
    case WholeRead::kTooLarge:
      *error = what + " '" + utf8(path) + "' is larger than " + formatBytes(maxBytes) + " (" +
               std::to_string(maxBytes) + " bytes), the most taken";
      return false;
    default: *error = "cannot read " + what + " '" + utf8(path) + "': " + why; return false;
  }
}

bool loadIcon(const std::wstring& path, std::vector<image::IconImage>* images, std::string* error) {
  std::string bytes, why;
  if (!readInput(path, "the icon", kMaxIconFileBytes, &bytes, error)) return false;
  if (!parseIconFile(bytes, images, &why)) {
    *error = "the icon '" + utf8(path) + "' is not a valid .ico file: " + why;
    return false;
  }
  return true;
}

// --splash's bytes: a PNG or BMP file the launcher's window can show.
bool loadSplash(const std::wstring& path, std::string* bytes, std::string* error) {
  if (!readInput(path, "the splash image", format::kMaxSplashBytes, bytes, error)) return false;
  const auto* at = reinterpret_cast<const unsigned char*>(bytes->data());
  if (format::splashKind(at, bytes->size()) == format::SplashKind::kNone) {
    *error = "the splash image '" + utf8(path) + "' is neither a PNG nor a BMP file";
    return false;
  }
  return true;
}

// The stub read into `plan`, once, with its spec slot set to `spec`.
// `given`: the path came from --stub, not from beside the packer.
bool loadStub(const std::wstring& path, bool given, const std::wstring& spec, LauncherPlan* plan, std::string* error) {
  std::string why;
  if (!readInput(path, "the launcher stub", kMaxStubBytes, &plan->stub, error)) {
    *error += given ? " (--stub)" : " (the default stub beside the packer; --stub names another)";
    return false;
  }
  std::size_t slot = 0;
  unsigned char* bytes = reinterpret_cast<unsigned char*>(&plan->stub[0]);
  const format::Code found = findSpecSlot(bytes, plan->stub.size(), &slot);
  if (found != format::kOk) {
    *error = "the launcher stub '" + utf8(path) + "' cannot be used: " + format::outcomeName(found);
    return false;
  }
  plan->specSlot = slot;
  writeSpecSlot(bytes, slot, withVersionForChecks(units(spec)));
  if (!readLauncherStub(plan, &why)) {
    *error = "the launcher stub '" + utf8(path) + "' cannot be used: " + why;
    return false;
  }
  return true;
}

// Whether the launcher can be written as planned, found before the long
// work begins: the plan laid out with empty attached data. A signed stub's
// certificate table cannot hold for the new image and is left out.
bool checkPlan(const std::wstring& path, const LauncherPlan& plan, std::string* error) {
  LauncherImage launcher;
  std::string why;
  if (!layOutLauncher(plan, std::string(), &launcher, &why)) {
    *error = "the launcher stub '" + utf8(path) + "' cannot be used: " + why;
    return false;
  }
  if (launcher.layout.certificateBytes != 0) {
    reportWarning("the launcher stub '" + utf8(path) + "' is signed; its signature (a certificate table of " +
                  std::to_string(launcher.layout.certificateBytes) +
                  " bytes) cannot hold for the new launcher and is left out: sign the launcher again");
  }
  return true;
}

// Whether `c` separates a path's parts as the user writes them here
// (Windows takes "/" as well).
bool isWrittenSeparator(wchar_t c) { return c == kPathSeparator || c == L'/'; }

// The folder that holds the full path `full` ("C:\\" and "/" included);
// empty above the top.
std::wstring folderOf(const std::wstring& full) {
  const std::size_t sep = full.find_last_of(kPathSeparator);
  if (sep == std::wstring::npos || sep + 1 == full.size()) return std::wstring();
  if (sep == 0 || full[sep - 1] == L':') return full.substr(0, sep + 1);
  return full.substr(0, sep);
}

// The output's folder as the user wrote it ("nodir" of "nodir/x.exe"),
// or, for a bare name, the full path of the current folder it stands for.
std::wstring writtenFolderOf(const std::wstring& output, const std::wstring& full) {
  std::size_t end = output.size();
  while (end > 0 && !isWrittenSeparator(output[end - 1])) --end;
  if (end == 0) return folderOf(full);
  return output.substr(0, end > 1 ? end - 1 : end);
}

bool endsInExe(const std::wstring& output) {
  return output.size() > 4 && sameIgnoringCase(units(output.substr(output.size() - 4)), u".exe");
}

// The output may not be any file the job reads, nor lie inside the
// application folder (the next pack of that folder would carry this
// launcher), and it must be a file the packer may put in place: its folder
// exists, and an earlier output there is not read-only (it is not replaced,
// as a linker would not).
bool checkOutput(const std::wstring& output, const std::wstring& appDir, const std::wstring& stub,
                 const std::wstring& icon, const std::vector<AppFile>& files, std::string* error) {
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
  // Compared by identity, folder by folder up from the output's, so that
  // another spelling (case, links, short names) is caught too.
  FileIdentity app, folder;
  if (fileIdentity(appDir, &app)) {
    for (std::wstring up = folderOf(full); !up.empty(); up = folderOf(up)) {
      if (fileIdentity(up, &folder) && folder == app) {
        *error = "the output '" + utf8(output) + "' lies inside the application folder '" + utf8(appDir) +
                 "': the next pack of that folder would carry this launcher in the new one; write it elsewhere";
        return false;
      }
    }
  }
  const std::wstring parent = folderOf(full);
  if (!parent.empty() && !isDirectory(parent)) {
    *error = "the output '" + utf8(output) + "' cannot be written: its folder '" + utf8(writtenFolderOf(output, full)) +
             (fileIdentity(parent, &folder) ? "' is not a folder" : "' does not exist");
    return false;
  }
  if (exists && isReadOnly(output)) {
    *error = "the output '" + utf8(output) +
             "' is read-only: it is left as it is (make it writable or remove it, then pack again)";
    return false;
  }
  return true;
}

// A word on where the launcher and its main program run when that is not
// everywhere the other runs. An x64 launcher (a stub given with --stub) with
// a main program only ARM64 Windows runs starts it there (emulated x64 can
// start native programs) and fails elsewhere with "Bad EXE format" (193); an
// ARM64 launcher with an x64 or x86 main program runs only where the program
// would not need it to; a 32-bit ARM program runs only on the ARM64 Windows
// versions that still run those.
void warnOnMachine(const std::u16string& name, std::uint16_t machine, bool hybrid, std::uint16_t launcher) {
  const std::string program =
      "the main program '" + utf8(name) + "' is built for " + describeProgramMachine(machine, hybrid);
  const bool armOnly = stubFor(machine, hybrid) == StubMachine::kArm64;
  if (launcher == kMachineAmd64 && armOnly) {
    reportWarning(program + ": it runs only on ARM64 Windows" +
                  (machine == kMachineArmNt ? " versions that still run 32-bit ARM programs" : "") +
                  ", where the x64 launcher can start it; elsewhere the launcher fails to start it (error 193)");
  } else if (launcher == kMachineArm64 && !armOnly) {
    reportWarning(program +
                  ", which x64 Windows runs too, but the launcher stub is built for ARM64: the "
                  "launcher runs only on ARM64 Windows");
  } else if (machine == kMachineArmNt) {
    reportWarning(program +
                  ": it runs only on ARM64 Windows versions that still run 32-bit ARM programs; on "
                  "the others the launcher fails to start it");
  }
}

// The appearance worked out from the main program's bytes; its warnings shown.
bool appearanceFromProgram(LauncherPlan* plan, const AppFile& main, const CommandLine& line,
                           LauncherAppearance* appearance, std::string* error) {
  // Mapped, not read: the appearance copies the little it takes.
  MappedFile program;
  std::string why;
  if (!mapWholeFile(main.path, &program, &why)) {
    *error = "cannot read the main program '" + utf8(main.name) + "': " + why;
    return false;
  }
  const bool chosen = chooseAppearance(plan, program.bytes, program.size, utf8(main.name), line.ship,
                                       !line.icon.empty(), appearance, error);
  unmapFile(&program);
  if (!chosen) return false;
  if (!line.ship.splash.empty() && !loadSplash(line.ship.splash, &plan->splash, error)) return false;
  for (const std::string& w : appearance->warnings) reportWarning(w);
  return true;
}

// Writes the launcher the plan makes; with a sign command, to a private
// temporary file first, signed there, and put in place only when the
// signing succeeded.
bool writeSignedLauncher(const CommandLine& line, const LauncherPlan& plan, const std::string& attached,
                         std::string* error) {
  if (line.ship.signCommand.empty()) return writeLauncherFile(line.output, plan, attached, error);
  std::string shown;
  const bool ok = signLauncher(
      line.ship.signCommand, line.output,
      [&](const std::wstring& file, std::string* why) { return writeLauncherFile(file, plan, attached, why); }, &shown,
      error);
  if (!ok && !shown.empty()) writeErr(shown.back() == '\n' ? shown : shown + "\n");
  return ok;
}

std::string percent(std::uint64_t part, std::uint64_t whole) {
  if (whole == 0) return "-";
  char text[16];
  std::snprintf(text, sizeof text, "%.1f%%", 100.0 * static_cast<double>(part) / static_cast<double>(whole));
  return text;
}

// What pack works out before the long work and writes with it.
struct PackJob {
  std::wstring spec;           // as given or made for the output's name, {VERSION} unreplaced
  std::vector<AppFile> files;  // the main program first
  std::uint16_t machine = 0;   // the main program's
  bool hybrid = false;         // it holds ARM64 code beside x64 code
  std::wstring stub;
  // The launcher's plan: the stub read once, the edits gathered as they
  // are worked out, checked before the long work and then written.
  LauncherPlan plan;
  LauncherAppearance appearance;
  std::vector<std::u16string> leading;  // --main-arg's values
};

// The inputs read and checked: --icon's icons, the application's files,
// the stub (--stub's, else the one for the main program's machine) and the
// output's place. False with `error` set.
bool readInputs(const CommandLine& line, PackJob* job, std::string* error) {
  const std::wstring& appDir = line.operands[0];
  job->plan.newIcons = !line.icon.empty();
  if (job->plan.newIcons && !loadIcon(line.icon, &job->plan.icons, error)) return false;
  if (!collectAppFiles(appDir, &job->files, error) ||
      !orderAppFiles(&job->files, mainProgramName(line.mainName, appDir, job->files), error, &job->machine)) {
    return false;
  }
  job->hybrid = holdsHybridCode(job->files[0]);
  job->stub = line.stub.empty() ? defaultStubPath(stubFor(job->machine, job->hybrid)) : line.stub;
  return loadStub(job->stub, !line.stub.empty(), job->spec, &job->plan, error) &&
         checkOutput(line.output, appDir, job->stub, line.icon, job->files, error);
}

// The launcher's plan completed from the main program and the options, its
// warnings shown, and checked with empty attached data. False with `error`
// set.
bool planLauncher(const CommandLine& line, PackJob* job, std::string* error) {
  const AppFile& main = job->files[0];
  warnOnMachine(main.name, job->machine, job->hybrid, job->plan.image.machine);
  if (!appearanceFromProgram(&job->plan, main, line, &job->appearance, error)) return false;
  job->leading = leadingValues(line.mainArguments);
  job->plan.mainArguments = format::encodeMainArguments(job->leading);
  const std::wstring outputName = line.output.substr(line.output.find_last_of(L"\\/") + 1);  // npos + 1 is 0
  for (const std::string& w : mainCommandWarnings(main.name, job->leading, job->files, units(outputName))) {
    reportWarning(w);
  }
  const std::string elevatedWarning = elevatedSpecWarning(job->appearance, units(job->spec));
  if (!elevatedWarning.empty()) reportWarning(elevatedWarning);
  recordLauncherIdentity(&job->plan, units(job->spec), std::string(), line.reuseCheck, line.keepOldVersions);
  return checkPlan(job->stub, job->plan, error);
}

// The long work: the attached data built, the spec slot given this build's
// folder (`written`), the launcher written (and signed). False with `error`
// set.
bool packAndWrite(const CommandLine& line, PackJob* job, std::string* attached, std::u16string* written,
                  std::string* error) {
  if (buildAttachedDataFromFiles(job->files, line.compress, format::kMaxAttachedBytes, attached, error) !=
      format::kOk) {
    return false;
  }
  recordLauncherIdentity(&job->plan, units(job->spec), *attached, line.reuseCheck, line.keepOldVersions);
  // The application's identity is the spec as given, {VERSION} and all,
  // so that every build of it shares one; the folder is this build's.
  *written = withVersionOf(units(job->spec), *attached);
  writeSpecSlot(reinterpret_cast<unsigned char*>(&job->plan.stub[0]), job->plan.specSlot, *written);
  return writeSignedLauncher(line, job->plan, *attached, error);
}

// The summary: what was written, then what the launcher shows, a line
// each, with where it came from.
void writeSummary(const CommandLine& line, const PackJob& job, const std::string& attached,
                  const std::u16string& written, std::chrono::steady_clock::time_point started) {
  std::uint64_t content = 0;
  for (const AppFile& f : job.files) content += f.size;
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.1f s",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
  writeOut("wrote " + utf8(line.output) + ": " + std::to_string(job.files.size()) +
           (job.files.size() == 1 ? " file, " : " files, ") + formatBytes(content) + " packed into " +
           formatBytes(attached.size()) + " of attached data (" + percent(attached.size(), content) + "), level " +
           std::to_string(line.compress.level) + ", " + seconds + "\n");
  const std::u16string& mainName = job.files[0].name;
  const bool versioned = format::countVersionPlaceholders(units(job.spec)) != 0;
  std::string shows = "  unpacks to " + utf8(job.spec) + (versioned ? " = " + utf8(written) : std::string()) +
                      (line.specGiven ? " (--extraction-spec)" : " (the default for its name)") + "\n";
  shows += "  runs " + mainCommandText(mainName, job.leading) + "\n";
  shows += "  " + machineName(job.plan.image.machine) + " launcher (" +
           (line.stub.empty() ? utf8(mainName) + " is built for " + programMachineName(job.machine, job.hybrid)
                              : std::string("--stub")) +
           ")\n";
  for (const std::string& s : job.appearance.summary) shows += "  " + s + "\n";
  if (!line.ship.signCommand.empty()) shows += "  signed (--sign-command)\n";
  writeOut(shows);
}
}  // namespace

int runPack(const CommandLine& line) {
  const auto started = std::chrono::steady_clock::now();
  const std::wstring& appDir = line.operands[0];
  std::string error;

  if (!isDirectory(appDir)) {
    reportError("the application folder '" + utf8(appDir) + "' is not a folder");
    return kExitFailed;
  }
  if (!endsInExe(line.output)) {
    reportWarning("the output '" + utf8(line.output) +
                  "' does not end in .exe: Explorer and cmd do not start it as a program under that name");
  }
  PackJob job;
  job.spec = line.specGiven ? line.spec : defaultSpecFor(line.output);
  if (!checkSpec(job.spec, &error)) {
    if (!line.specGiven) error += "; choose one with --extraction-spec";
    reportError(error);
    // A value of --extraction-spec refused on its face is wrong usage, as
    // any such value is; the default one an output's name makes is not.
    return line.specGiven ? kExitUsage : kExitFailed;
  }
  std::string attached;
  std::u16string written;
  if (!readInputs(line, &job, &error) || !planLauncher(line, &job, &error) ||
      !packAndWrite(line, &job, &attached, &written, &error)) {
    reportError(error);
    return kExitFailed;
  }
  if (!line.quiet) writeSummary(line, job, attached, written, started);
  return kExitOk;
}

}  // namespace pack
