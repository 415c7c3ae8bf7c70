// The plain sentence a person reads below a failure's message where the
// launcher shows it in a window (the message box, the progress window's
// failure view), never on a standard stream: what the failure means to
// someone who double-clicked the application, and what to do about it. The
// message itself stays exactly as printed; the sentence is chosen by what
// failed and, where the system gave one, its error code. Portable C++.
#pragma once

#include <cstdint>

namespace launcher {

enum class Failure {
  kOther,           // nothing plain to add
  kDamaged,         // the attached data can't be read or decoded
  kNoMemory,        // memory the start needs can't be had
  kOpenForWriting,  // a file to write can't be opened (by the system's code)
  kWrite,           // writing a file's contents fails (by the system's code)
  kNoRoom,          // the start's files don't fit on the volume
};

// The sentence for `failure` with the system's error code `code` (0 for
// none); `isFolder` tells that a folder stands at the file's path (the
// system then says "access denied" too). Null when there is nothing a
// person could act on.
const wchar_t* plainSentence(Failure failure, std::uint32_t code, bool isFolder);

}  // namespace launcher
