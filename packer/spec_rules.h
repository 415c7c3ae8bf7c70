// What `pack` asks of an extraction spec beyond the launcher's grammar
// (format/spec_template.h): that it names one place whatever folder the
// launcher is started from, and that it holds no %NAME%, which the
// launcher does not expand. A spec the launcher would expand into a folder
// below the current one (".\%LOCALAPPDATA%\MyTool") is never what the
// user meant. A stub built with CMake alone keeps its compiled-in spec as
// given. Portable.
#pragma once

#include <string>

namespace pack {

// Whether `spec` (one the grammar accepts) begins with a placeholder that
// names a folder ({CACHE_DIR}, {TEMP}, {HOME}, {PROGRAM_DIR}, {PROGRAM},
// {PROGRAM_BASE}), a drive root ("C:\") or a network share ("\\server"),
// and holds no %NAME%. False with `why` set to the end of a sentence that
// begins "the extraction spec '...' is refused: ", naming the placeholders
// to use instead.
bool checkSpecPlace(const std::u16string& spec, std::string* why);

}  // namespace pack
