// The rules every record name must meet before anything is made of it on
// a machine: one set, applied by the packer when it packs (a name it
// refuses never reaches a launcher), by `verify` (a launcher whose names
// break them fails) and by `extract` (it writes nothing from such a
// launcher). The launcher itself does not apply them: its own archive is
// its trust boundary, and the packer refuses such names.
//
// A name must stand for exactly the file it says, below the folder it is
// extracted into, after Windows has resolved it: Windows drops or rewrites
// some parts of a path on its way to the file system (a trailing dot or
// space, "." and ".." parts, "..." taken for ".." once a path is resolved
// twice) and takes some names for devices (CON, nul.txt, COM1.log), so a
// name that passes here is one the resolution leaves as it is.
//
// Portable C++ without system calls: the packer's builds for Windows and
// for Linux, its tests and the fuzzer share it.
#pragma once

#include <string>

#include "format/outcome.h"

namespace format {

// kOk, or why the name cannot stand in an archive (one of the kName* codes).
Code checkName(const std::u16string& name);
// One part of a name (no backslash in it): the rules of the parts alone, for
// a folder's name before anything below it is looked at.
Code checkNamePart(const std::u16string& part);

}  // namespace format
