// Signing the launcher with the user's own tool, before it takes the
// output's name. The tool gets two paths, never as command text: the
// finished launcher in ORMIX_SIGN_IN, and, for tools that write a signed
// copy instead of signing in place, where to write it in ORMIX_SIGN_OUT;
// both lie in a private folder made for this signing beside the output
// (ormix-sign.<random digits>/launcher.exe and signed.exe).
// The template's {in} and {out} become the interpreter's quoted references
// to the two variables. A signing that fails leaves no output and nothing
// of its own behind, and neither does an interrupted one.
#pragma once

#include <functional>
#include <string>

namespace pack {

// The environment variables that carry the two paths.
constexpr const wchar_t* kSignInVariable = L"ORMIX_SIGN_IN";
constexpr const wchar_t* kSignOutVariable = L"ORMIX_SIGN_OUT";

// The template with {in} and {out} (also when the user quoted them
// already) replaced by the interpreter's quoted references to the two
// variables.
std::wstring expandSignCommand(const std::wstring& command);

// Whether the command line holds an option that looks like it takes a
// password (-pass, /p, --password, ...): such a line is never printed, since
// build logs keep what they show.
bool holdsPassword(const std::wstring& command);

// Writes the launcher with `write` into a private folder beside `output`, runs
// the command on it through the system's command interpreter (cmd.exe on
// Windows, /bin/sh elsewhere) and puts the result in place as `output`.
// False with `error` set when a file cannot be made or written, the command
// cannot start, exits with a status other than 0, or names {out} and
// leaves nothing there; `shown` then holds what it printed (standard output
// and standard error together).
bool signLauncher(const std::wstring& command, const std::wstring& output,
                  const std::function<bool(const std::wstring& file, std::string* error)>& write, std::string* shown,
                  std::string* error);

}  // namespace pack
