// Signing the launcher with the user's own tool, before it takes the
// output's name: the command template's {in} becomes the finished launcher
// (still under a temporary name) and {out}, for tools that write a signed
// copy instead of signing in place, a second temporary file that then
// replaces it. A signing that fails leaves no output: the caller removes
// the temporary file and shows the command's own message.
#pragma once

#include <string>

namespace pack {

// The template with {in} and {out} replaced by the paths, each in double
// quotes (the command interpreter's quoting) so that spaces survive.
std::wstring expandSignCommand(const std::wstring& command, const std::wstring& in, const std::wstring& out);

// The temporary names: the launcher waiting to be signed, and the signed
// copy a tool writes for {out}.
std::wstring unsignedPathFor(const std::wstring& output);
std::wstring signedPathFor(const std::wstring& output);

// Runs the command through the system's command interpreter (cmd.exe on
// Windows, /bin/sh elsewhere) on `file`.
// False with `error` set when it cannot start, exits with a status other
// than 0, or names {out} and leaves nothing there; `shown` then holds what
// it printed (standard output and standard error together).
bool runSignCommand(const std::wstring& command, const std::wstring& file, const std::wstring& signedCopy,
                    std::string* shown, std::string* error);

}  // namespace pack
