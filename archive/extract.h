// The extraction loop: every record of the archive to a file under the
// extraction directory, leaving alone a file whose CRC-32 matches, and
// stepping over whole frames whose files all match.
#pragma once

#include <cstddef>
#include <cstdint>

namespace launcher {

// Child executable path, NUL included: the first record's target path must
// fit here, which also bounds the extraction directory a launcher can use.
constexpr std::size_t kChildPathUnits = 1024;

// Reads the open archive (archive_reader.h) up to the end record into
// `directory`; every failure ends the launcher. Returns once every file is
// written and closed. The child is the archive's first record
// (firstRecordName), whether its frame was read or stepped over: a first
// record whose target path, NUL included, would not fit `childPathUnits`
// (the room the caller has for the child's path, kChildPathUnits for the
// launcher) ends the launcher before anything is written.
void extractArchive(const wchar_t* directory, std::size_t childPathUnits);

}  // namespace launcher
