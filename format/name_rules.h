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

namespace format {

// Why a name cannot stand in an archive, or kNameOk.
enum NameProblem {
  kNameOk = 0,
  kNameEmpty,          // no units at all
  kNameTooLong,        // more than kMaxNameUnits units
  kNameHasNul,         // a 0 unit inside would end the name early
  kNameAbsolute,       // starts with a backslash
  kNameHasDrive,       // "X:" at the start
  kNameHasDotDot,      // a ".." part would leave the extraction directory
  kNameHasEmptyPart,   // two backslashes in a row, or a trailing one
  kNameHasBadChar,     // a control character (below U+0020) or one of
                       // < > : " / | ? * that no Windows file name holds
                       // (':' would also name a stream of a file, '/'
                       // would start a folder where the launcher makes none)
  kNameHasDroppedEnd,  // a part ends in a dot or a space ("a.", "a ",
                       // "...", "."): Windows drops them, so the file made
                       // is another one, or ".." once resolved again
  kNameIsDevice,       // a part Windows takes for a device: CON, PRN, AUX,
                       // NUL, CONIN$, CONOUT$, COM0-9 and LPT0-9 (their
                       // superscript digits 1-3 included), alone or with an
                       // extension ("nul.txt"), in any case
};

NameProblem checkName(const std::u16string& name);
// One part of a name (no backslash in it): the rules of the parts alone, for
// a folder's name before anything below it is looked at.
NameProblem checkNamePart(const std::u16string& part);
// The reason, as messages end with it ("... cannot be packed: <reason>").
const char* describeNameProblem(NameProblem problem);

}  // namespace format
