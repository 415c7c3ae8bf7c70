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

// What each floor over a tree's list does first: checks that it was given
// `leastArgs` to `mostArgs` arguments (argv[0] included) and reads the list
// argv[2] into `names`. 0 to go on; else the exit status, with why printed:
// 64 and "usage: USAGE" for the wrong count, 1 for a list it can't read.
int readToolList(int argc, wchar_t** argv, int leastArgs, int mostArgs, const char* usage,
                 std::vector<std::wstring>* names);

}  // namespace limits
