// Files written below a folder under names a launcher holds, for `extract`:
// the names come from whoever made the launcher, so every target is checked
// to be the file the name says, below the folder, before anything is
// written, and is then opened so that nothing resolves it again.
//
// On Windows a target is the folder's full path and the name, resolved once
// by the system's own rules (GetFullPathNameW); it must come back as it
// went in (no part dropped or rewritten, no device), and it is then opened
// in the "\\?\" form, which the system passes on as it is. Resolving a path
// twice is what turns "..." into "..".
//
// On Linux every part of the name is opened below the folder's own handle
// without following a symbolic link: extract makes none, so a link on the
// way is one it did not make, and could lead anywhere. The folder itself is
// the user's and may be reached through links.
//
// The header is free of system headers, like file_io.h.
#pragma once

#include <string>

#include "packer/file_io.h"

namespace pack {

// Whether the record `name` (it meets the record-name rules) can be written
// below the full path `folder` as the file it names: false with `problem`
// saying why not. Changes nothing on disk.
bool checkTreeTarget(const std::wstring& folder, const std::u16string& name, std::string* problem);

// Creates (or replaces) the file `name` below `folder`, making the folders
// on the way, by the rules above; false with `error` set.
bool createTreeFile(const std::wstring& folder, const std::u16string& name, OutputFile* file, std::string* error);

}  // namespace pack
