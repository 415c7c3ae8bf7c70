// The application folder as the archive will hold it: every regular file
// below it, named relative to it with backslashes, the main program first
// and the others in an order that depends on the names alone (never on the
// order in which the file system lists them), so the same folder always
// packs to the same bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pack {

struct AppFile {
  std::u16string name;   // record name: relative, backslash-separated
  std::wstring path;     // where to read it
  std::uint64_t size = 0;
};

// Every regular file below `appDir` (directories are walked, not recorded).
// False with `error` set when a folder cannot be listed.
bool collectAppFiles(const std::wstring& appDir, std::vector<AppFile>* files, std::string* error);

// The name a user gave for the main program, as a record name: "/" turned
// into "\".
std::u16string mainProgramName(const std::wstring& given);

// Checks every name against the record-name rules (format/name_rules.h:
// what Windows makes of a name, device names, trailing dots and spaces) and
// against each other (two names that differ only in case would be one file
// on Windows), finds the main program, checks that it is a PE executable,
// and orders the files: the main program first, then the rest by name,
// compared part by part.
bool orderAppFiles(std::vector<AppFile>* files, const std::u16string& mainName, std::string* error);

// The order used for the files after the main program: unit by unit, with
// the backslash below every other unit, so that a folder's files stay
// together.
bool nameOrderLess(const std::u16string& a, const std::u16string& b);

// Whether the file at `path` is a PE executable; false with `error` saying
// why not.
bool checkProgramFile(const std::wstring& path, std::string* error);

}  // namespace pack
