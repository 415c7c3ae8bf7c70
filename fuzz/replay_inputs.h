// The inputs a regression program replays: a file, or every file in a
// directory (names not starting with a dot), in name order.
#pragma once

#include <string>
#include <vector>

namespace replayinputs {

// Appends the contents of `path` (a file or a directory's files) to
// `inputs`; false when something named cannot be read.
bool readInputs(const std::string& path, std::vector<std::string>* inputs);

}  // namespace replayinputs
