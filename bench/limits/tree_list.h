// The list of a tree's files that the floors walk (bench/run.sh writes it
// with find): UTF-8, one name relative to the tree per line, '\' or '/'
// between parts, in the order the floors take them.
#pragma once

#include <string>
#include <vector>

namespace limits {

// The names of the list at `path`, with '\' between parts. False when it
// can't be read or names nothing.
bool readTreeList(const wchar_t* path, std::vector<std::wstring>* names);

}  // namespace limits
