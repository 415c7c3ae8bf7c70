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

#include "packer/shell_command.h"

namespace pack {

// The environment variables that carry the two paths.
constexpr const wchar_t* kSignInVariable = L"ORMIX_SIGN_IN";
constexpr const wchar_t* kSignOutVariable = L"ORMIX_SIGN_OUT";

// The template with each {in} and {out} replaced by a reference to its
// variable written for the place it stands in, as `syntax` reads the line:
// outside quotes a quoted reference, inside double quotes a bare one, inside
// single quotes (/bin/sh) the quotes closed around a quoted reference and
// opened again. So the path is always part of the word the user wrote
// ("--in={in}" stays one word) and never read by the interpreter, whatever
// its folder is called (spaces, '*', "R&D").
std::wstring expandSignCommand(const std::wstring& command, ShellSyntax syntax);

// Whether the command line may hold a secret: an option whose name speaks
// of one (pass, pwd, pw, pin, token, secret, key, as in -pass, /p, --pin,
// --token=, -kvs, -PW), or an assignment (SIGN_PASS=..., pin-value=... of a
// pkcs11: URI). Words are split at blanks, quotes and shell operators, so
// "{in};-pass x" is caught too. Such a line is never printed: build logs
// keep what they show.
bool holdsSecret(const std::wstring& command);

// The command as a message ends with it: ": CMD", or, for a command that
// may hold a secret, a note that it is not shown. Every message that would
// show a sign command shows it through this.
std::string shownSignCommand(const std::wstring& command);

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
