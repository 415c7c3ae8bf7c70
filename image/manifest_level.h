// The execution level an application manifest requests (the `level` of its
// requestedExecutionLevel element): read from a manifest, and set in one,
// changing only that attribute's value so every other byte of the manifest
// stays as written. Portable C++, no system calls.
#pragma once

#include <string>

#include "image/outcome.h"

namespace image {

// In rising order of what they ask for: a program that asks for more than
// the process starting it holds cannot be started by it (error 740).
enum class ExecutionLevel { kAsInvoker = 0, kHighestAvailable = 1, kRequireAdministrator = 2 };

// The documented names, as manifests spell them (case matters to the system).
const char* executionLevelName(ExecutionLevel level);
bool parseExecutionLevel(const std::string& name, ExecutionLevel* level);

// Where the level's value stands in the manifest `text` (UTF-8), or false
// when it names none: no requestedExecutionLevel element outside comments,
// or one without a `level` attribute.
bool findExecutionLevel(const std::string& text, std::size_t* offset, std::size_t* length);

// The level a manifest requests. A manifest stored as UTF-16 is read too.
// False when it requests none or one the system does not know.
bool readExecutionLevel(const std::string& manifest, ExecutionLevel* level);

// Sets the requested level in a UTF-8 manifest. False with `outcome` set
// (kNoLevelToSet) when the manifest has no level to set.
bool setExecutionLevel(std::string* manifest, ExecutionLevel level, Outcome* outcome);

}  // namespace image
