// Linux symbolic links below the Wine prefix, made from the Windows side:
// Wine 8 makes no link itself (CreateSymbolicLinkW does nothing) and lists
// a Linux link as a reparse point, so this is how the tests put a link or
// a junction where the launcher must not follow one.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

// Runs /bin/<program> <options> on the Linux names of `paths` (Wine starts
// Linux programs like its own). Wine gives no handle that ends with it, so
// callers wait for the result they expect.
void runOnUnixNames(const std::wstring& program, const std::wstring& options, const std::vector<std::wstring>& paths);

// Whether `path` is listed as a reparse point.
bool isLink(const std::wstring& path);

// Makes `link` a Linux symbolic link to the folder `target` and waits
// until it shows as a reparse point. (A link to a file Wine 8 lists as a
// plain file and follows even when it is opened as itself.)
bool makeUnixLink(const std::wstring& link, const std::wstring& target);

}  // namespace testsupport
