// `list`, `verify` and `extract`: a launcher's attached data read from its
// exe file, never by running it. All three read the records through one
// loop over the format's record cursor, so they see exactly what the
// launcher would see.
#include <cstdio>
#include <functional>

#include "format/attached_format.h"
#include "format/dir_index.h"
#include "format/name_rules.h"
#include "image/program_facts.h"
#include "packer/attached_reader.h"
#include "packer/commands.h"
#include "packer/console_text.h"
#include "packer/described_cursor.h"
#include "packer/file_io.h"
#include "packer/main_command.h"
#include "packer/name_collisions.h"
#include "packer/output_tree.h"
#include "packer/pe_check.h"
#include "packer/path_forms.h"
#include "packer/progress.h"
#include "packer/spec_slot_writer.h"
#include "packer/table_check.h"
#include "packer/text_forms.h"
#include "packer/index_listing.h"
#include "packer/settings_listing.h"
#include "packer/version_listing.h"

namespace pack {

namespace {
// Extracted contents go from the cursor to the file through this buffer, in
// the pieces the packer writes every file in.
unsigned char gExtractPiece[kIoPieceBytes];  // main thread only

// The extraction spec in the exe's slot, when it has exactly one.
bool readLauncherSpec(const MappedFile& exe, std::u16string* spec) {
  std::size_t slot = 0;
  if (exe.bytes == nullptr || findSpecSlot(exe.bytes, static_cast<std::size_t>(exe.size), &slot) != format::kOk) {
    return false;
  }
  *spec = readSpecSlot(exe.bytes, slot);
  return true;
}

// What the loop saw of the launcher besides its records.
struct LauncherFacts {
  std::uint64_t attachedBytes = 0;
  std::string signature;  // see describeSignature
};

// The one record loop of list, verify and extract: the launcher's attached
// data opened, every record handed to `visit` up to the end record, and the
// first problem (a failed read, or one `visit` names) reported as an error.
struct RecordLoop {
  const char* progressVerb = nullptr;  // null: no progress shown
  std::uint64_t progressFiles = 0;     // records expected, for the progress line
  // After the attached data opened, before the first record; may be empty.
  std::function<void(const LoadedAttachedData& launcher)> opened;
  // One record; false with `problem` set ends the loop.
  std::function<bool(format::RecordCursor& cursor, const RecordFields& record, std::string* problem)> visit;
  // After the end record, with the whole attached data; may be empty. False
  // with `problem` set is reported like a problem of a record.
  std::function<bool(const unsigned char* attached, std::uint64_t bytes, std::string* problem)> ended;
};

// False when the launcher can't be opened or a problem ended the loop (both
// reported). `facts`, when given, gets what the loop saw of the launcher.
bool forEachRecord(const std::wstring& exe, const RecordLoop& loop, LauncherFacts* facts) {
  LoadedAttachedData data;
  std::string problem;
  if (!loadAttachedData(exe, &data, &problem)) {
    reportError(problem);
    return false;
  }
  format::RecordCursor cursor;
  if (!openRecords(cursor, data.bytes, data.size, &problem)) {
    reportError("'" + utf8(exe) + "': " + problem);
    releaseAttachedData(&data);
    return false;
  }
  if (loop.opened) loop.opened(data);
  if (loop.progressVerb != nullptr) {
    progressBegin(loop.progressVerb, spanBytesTotal(cursor), loop.progressFiles);
  }
  bool ok = true;
  std::uint64_t visited = 0;
  for (;;) {
    RecordFields r;
    const RecordStep step = nextRecord(cursor, &r, &problem);
    if (step == kRecordsEnd) break;
    if (step == kRecordProblem || !loop.visit(cursor, r, &problem)) {
      ok = false;
      break;
    }
    ++visited;
    if (loop.progressVerb != nullptr) progressUpdate(spanBytesDone(cursor), visited);
  }
  if (loop.progressVerb != nullptr) progressEnd();
  if (ok && loop.ended) ok = loop.ended(data.bytes, data.size, &problem);
  if (facts != nullptr) {
    facts->attachedBytes = data.size;
    facts->signature = describeSignature(data);
  }
  closeRecords(cursor);
  releaseAttachedData(&data);
  if (!ok) reportError("'" + utf8(exe) + "': " + problem);
  return ok;
}

// Decodes everything and checks every record: its name against the
// record-name rules and the names before it (name_collisions.h), its target below `into` (when given: the folder
// extract writes to) as output_tree.h checks it, its contents against its
// stored checksum, that the end record comes, and that every record table
// agrees with the frame it describes, and that the launcher can read its
// leading arguments. The first problem is reported and ends the check.
bool checkLauncher(const std::wstring& exe, const char* verb, std::uint64_t* files, std::uint64_t* bytes,
                   LauncherFacts* facts, const std::wstring* into = nullptr) {
  *files = 0;
  *bytes = 0;
  NameSet names;
  RecordLoop loop;
  loop.progressVerb = verb;
  loop.visit = [&](format::RecordCursor& cursor, const RecordFields& r, std::string* problem) {
    const std::string label = "record " + std::to_string(cursor.records) + " (" + printable(r.name) + ")";
    const format::Code nameProblem = format::checkName(r.name);
    if (nameProblem != format::kOk) {
      *problem = label + ": " + format::outcomeName(nameProblem);
      return false;
    }
    // By pack's rules: names Windows takes for one file, or for a file and
    // a folder, would make extract merge them and the launcher rewrite one
    // with the other.
    if (!addName(names, r.name, label, problem)) return false;
    std::string why;
    if (into != nullptr && !checkTreeTarget(*into, r.name, &why)) {
      *problem = label + ": " + why;
      return false;
    }
    std::uint32_t crc = 0;
    if (!skipContents(cursor, &crc, problem)) return false;
    if (format::storedChecksum(crc) != r.checksum) {
      *problem = label + ": the contents have the CRC-32 " + hex32(crc) + ", the record says " + hex32(r.checksum);
      return false;
    }
    ++*files;
    *bytes += r.size;
    return true;
  };
  // A launcher that can't read its leading arguments never starts its
  // program, however sound its files.
  std::string startProblem;
  loop.opened = [&](const LoadedAttachedData& launcher) { startProblem = mainArgumentsProblem(launcher.resources); };
  loop.ended = [&](const unsigned char* attached, std::uint64_t size, std::string* problem) {
    if (!startProblem.empty()) {
      *problem = startProblem;
      return false;
    }
    TableSummary tables;
    return checkRecordTables(attached, size, true, &tables, problem);
  };
  return forEachRecord(exe, loop, facts);
}

bool writeRecord(format::RecordCursor& cursor, const RecordFields& r, const std::wstring& folder,
                 std::string* problem) {
  const std::string target = printable(pathBelow(folder, r.name));
  OutputFile out;
  std::string why;
  if (!createTreeFile(folder, r.name, &out, &why)) {
    *problem = "cannot create '" + target + "': " + why;
    return false;
  }
  std::uint64_t left = r.size;
  bool ok = true;
  while (ok && left != 0) {
    const std::size_t n = left < kIoPieceBytes ? static_cast<std::size_t>(left) : kIoPieceBytes;
    ok = readContents(cursor, gExtractPiece, n, problem);
    if (ok && !writeOutput(out, gExtractPiece, n, &why)) {
      *problem = "cannot write '" + target + "': " + why;
      ok = false;
    }
    left -= n;
  }
  if (!closeOutput(out, &why) && ok) {
    *problem = "cannot write '" + target + "': " + why;
    ok = false;
  }
  return ok;
}
}  // namespace

int runList(const CommandLine& line) {
  const std::wstring& exe = line.operands[0];
  std::uint64_t files = 0, bytes = 0;
  LauncherFacts facts;
  RecordLoop loop;
  loop.opened = [&](const LoadedAttachedData& launcher) {
    std::u16string spec;
    if (readLauncherSpec(launcher.file, &spec)) writeOut("extraction spec: " + printable(spec) + "\n");
    writeOut("machine: " + describeMachine(launcher.machine) + "\n");
    writeOut(versionListing(launcher.resources));
    writeOut(settingsListing(launcher.resources, launcher.subsystem == image::kSubsystemWindowsConsole));
    writeOut(indexSettingsListing(launcher.resources));
    writeOut(mainArgumentsListing(launcher.resources));
    writeOut("        size  crc-32    name\n");
  };
  loop.visit = [&](format::RecordCursor&, const RecordFields& r, std::string*) {
    char size[32];
    std::snprintf(size, sizeof size, "%12llu", static_cast<unsigned long long>(r.size));
    writeOut(std::string(size) + "  " + hex32(r.checksum) + "  " + printable(r.name) + "\n");
    ++files;
    bytes += r.size;
    return true;
  };
  TableSummary tables;
  loop.ended = [&](const unsigned char* attached, std::uint64_t size, std::string* problem) {
    return checkRecordTables(attached, size, false, &tables, problem);
  };
  if (!forEachRecord(exe, loop, &facts)) return kExitFailed;
  writeOut(std::to_string(files) + " files, " + std::to_string(bytes) + " bytes (" + formatBytes(bytes) + "), " +
           std::to_string(facts.attachedBytes) + " bytes of attached data in " + std::to_string(tables.frames) +
           (tables.frames == 1 ? " frame, " : " frames, ") + std::to_string(tables.tables) +
           (tables.tables == 1 ? " with a record table, " : " with record tables, ") + facts.signature + "\n");
  return kExitOk;
}

int runVerify(const CommandLine& line) {
  const std::wstring& exe = line.operands[0];
  std::uint64_t files = 0, bytes = 0;
  LauncherFacts facts;
  if (!checkLauncher(exe, "verifying", &files, &bytes, &facts)) return kExitFailed;
  if (!line.quiet) {
    writeOut(utf8(exe) + ": OK, " + std::to_string(files) + " files, " + formatBytes(bytes) + ", " + facts.signature +
             "\n");
  }
  return kExitOk;
}

int runExtract(const CommandLine& line) {
  const std::wstring& exe = line.operands[0];
  const std::wstring dir = fullPath(line.operands[1]);
  if (dir.empty()) {
    reportError("the folder '" + utf8(line.operands[1]) + "' is not a valid path");
    return kExitFailed;
  }
  // A first pass checks everything, so that damaged attached data or a name
  // that would leave the folder is refused before any file is written.
  std::uint64_t files = 0, bytes = 0;
  if (!checkLauncher(exe, "checking", &files, &bytes, nullptr, &dir)) return kExitFailed;
  if (!makeFolders(dir)) {
    reportError("cannot create the folder '" + utf8(dir) + "': " + lastSystemError());
    return kExitFailed;
  }

  std::uint64_t done = 0;
  RecordLoop loop;
  loop.progressVerb = "extracting";
  loop.progressFiles = files;
  loop.visit = [&](format::RecordCursor& cursor, const RecordFields& r, std::string* problem) {
    // Checked in the first pass; checked again because that is what keeps
    // every file below `dir` (and the files written since may stand in the
    // way of a later one).
    const std::string label = "record " + std::to_string(cursor.records);
    if (format::checkName(r.name) != format::kOk) {
      *problem = label + " has a name that leaves the folder";
      return false;
    }
    std::string why;
    if (!checkTreeTarget(dir, r.name, &why)) {
      *problem = label + " (" + printable(r.name) + "): " + why;
      return false;
    }
    if (!writeRecord(cursor, r, dir, problem)) return false;
    ++done;
    return true;
  };
  if (!forEachRecord(exe, loop, nullptr)) return kExitFailed;
  if (!line.quiet) {
    writeOut("extracted " + std::to_string(done) + " files, " + formatBytes(bytes) + " into " + utf8(dir) + "\n");
  }
  return kExitOk;
}

int runIndex(const CommandLine& line) {
  // An extraction folder is read for the index it holds; any other path is
  // taken for an index file itself.
  const std::wstring& given = line.operands[0];
  const std::wstring path = isDirectory(given) ? given + kPathSeparator + wide(format::kIndexName) : given;
  std::string bytes, why;
  const WholeRead read = readWholeFile(path, format::kMaxIndexBytes, &bytes, &why);
  if (read == WholeRead::kTooLarge) {
    reportError("'" + utf8(path) + "' is " + format::outcomeName(format::kIndexTooLarge));
    return kExitFailed;
  }
  if (read != WholeRead::kRead) {
    reportError("cannot read the index '" + utf8(path) + "': " + why);
    return kExitFailed;
  }
  std::string text;
  if (!indexListing(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), &text, &why)) {
    reportError("'" + utf8(path) + "' is " + why);
    return kExitFailed;
  }
  writeOut(text);
  return kExitOk;
}

}  // namespace pack
