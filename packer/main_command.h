// The command a start runs: the main program, its leading arguments
// (--main-arg) and then the user's. Here: how many units the leading
// arguments take of the child's command line, the summary's "runs" line
// (each value quoted by the launcher's own rule), and the leading
// arguments' line of `list`. Portable.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "image/resource_tree.h"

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

// The values as the format's text.
std::vector<std::u16string> leadingValues(const std::vector<std::wstring>& values);

}  // namespace pack
