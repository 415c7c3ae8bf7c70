// The command a start runs: the main program, its leading arguments
// (--main-arg) and then the user's. Here: how many units the leading
// arguments take of the child's command line, the summary's "runs" line
// (each value quoted by the launcher's own rule), the leading arguments'
// line of `list`, and the warnings about a command that can't work as
// packed. Portable.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "image/resource_tree.h"
#include "packer/app_tree.h"

namespace pack {

// The units the leading arguments take in the child's command line at the
// least: each quoted, with its space, its placeholders taken as empty.
std::size_t leadingArgumentUnits(const std::vector<std::wstring>& values);

// What the summary and `list` show of a start: `program` (a name inside the
// application; empty: left out) and each value as the launcher quotes it,
// a value holding "{EXTRACTION_DIR}" in quotes as it is wherever that
// folder's path holds a space, then "<arguments>". Control characters
// escaped as in listings.
std::string mainCommandText(const std::u16string& program, const std::vector<std::u16string>& values);

// `list`'s line (ending in "\n") of the leading arguments of the launcher
// whose resources are `resources`: "main arguments: VALUE... <arguments>";
// nothing when it has none.
std::string mainArgumentsListing(const std::vector<image::ImageResource>& resources);

// What `verify` and `extract` find wrong with the leading arguments of the
// launcher whose resources are `resources` (the end of a sentence that
// begins with the launcher's name): a resource the launcher can't read,
// which makes it start nothing. Empty when they are readable or absent.
std::string mainArgumentsProblem(const std::vector<image::ImageResource>& resources);

// The warnings (one sentence each) about the command a start runs:
// - a main program that is a known script interpreter (node.exe,
//   python.exe, pythonw.exe, deno.exe, bun.exe: by its file name, in any
//   case) packed without leading arguments, which would run the user's
//   first argument as its script, saying what to add;
// - a value that names a file or folder below "{EXTRACTION_DIR}" (the name
//   after the placeholder and a "\" or "/", up to the value's end, a ";" or
//   a '"') that `files`, the application as packed, does not hold. Names
//   that climb out with ".." are not checked.
// `launcher` is the output's file name, for the example.
std::vector<std::string> mainCommandWarnings(const std::u16string& mainName, const std::vector<std::u16string>& values,
                                             const std::vector<AppFile>& files, const std::u16string& launcher);

// The values as the format's text.
std::vector<std::u16string> leadingValues(const std::vector<std::wstring>& values);

}  // namespace pack
