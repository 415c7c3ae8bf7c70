// The application folder as the archive will hold it: every regular file
// below it, named relative to it with backslashes, the main program first
// and the others in an order that depends on the names alone (never on the
// order in which the file system lists them), so the same folder always
// packs to the same bytes. Files of a kind go together, wherever their
// folders are: similar bytes close together compress smaller, and more so
// now that each group is a frame of its own that can't refer to the others.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pack {

struct AppFile {
  std::u16string name;  // record name: relative, backslash-separated
  std::wstring path;    // where to read it
  std::uint64_t size = 0;
};

// Every regular file below `appDir` (directories are walked, not recorded).
// False with `error` set when a folder cannot be listed.
bool collectAppFiles(const std::wstring& appDir, std::vector<AppFile>* files, std::string* error);

// The name a user gave for the main program (`given`), as a record name.
// Taken relative to the application folder first: "/" turned into "\\", a
// leading "./" dropped (the forms a shell completes inside the folder). When
// no file has that name and `given`, taken from the current folder, lies
// inside `appDir` (a path a shell completes from outside it), its part below
// `appDir`. Otherwise the name as given, which orderAppFiles refuses.
std::u16string mainProgramName(const std::wstring& given, const std::wstring& appDir,
                               const std::vector<AppFile>& files);

// Checks every name against the record-name rules (format/name_rules.h:
// what Windows makes of a name, device names, trailing dots and spaces) and
// against each other (name_collisions.h: two names that differ only in
// case would be one file on Windows, a file can't be a folder another name
// passes through, one folder can't be spelt two ways), finds the main program, checks that it is a PE executable
// for a machine that a Windows running the launcher runs, and orders the
// files: the main program first, then the rest in packing order
// (packOrderLess). Messages name files by their names inside the application.
// `mainMachine`, when given, receives the main program's machine type.
bool orderAppFiles(std::vector<AppFile>* files, const std::u16string& mainName, std::string* error,
                   std::uint16_t* mainMachine = nullptr);

// The order of whole names: unit by unit, with the backslash below every
// other unit, so that a folder's files stay together.
bool nameOrderLess(const std::u16string& a, const std::u16string& b);

// The order of the files after the main program: by the extension of the
// last part (after its last dot; none sorts first), then by the last part
// itself, both with ASCII letters folded (the same on every build, unlike
// the system's case table), then by nameOrderLess. Libraries with libraries,
// and copies or versions of one file side by side: on the benchmark's
// tree this packs smaller than folder order (docs/performance.md).
bool packOrderLess(const std::u16string& a, const std::u16string& b);

// Whether the file at `path` is a PE executable built for a machine some
// Windows that runs the launcher runs; false with `error` saying why not
// (the end of a sentence that begins with the file's name). `machine`, when
// given, receives its machine type.
bool checkProgramFile(const std::wstring& path, std::string* error, std::uint16_t* machine = nullptr);

}  // namespace pack
