// Running a command line the way a build script would: through the
// system's command interpreter (cmd.exe on Windows, /bin/sh elsewhere), with
// no input (a tool that waits for a password must not hang a build) and its
// standard output and error collected together; paths reach it in
// environment variables, never as command text, so that no file name is
// ever parsed as a command. Also the private folder for the files such a
// command is handed, and their removal when the packer is interrupted. The
// header is free of system headers; each build has its own implementation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace pack {

// What is kept of a command's output; tools explain a failure in a few lines.
constexpr std::size_t kMaxShownBytes = 16 * 1024;

// The interpreter's syntax, which decides how a reference to a variable is
// written so that its value stays one untouched word: /bin/sh expands
// "${NAME}" and reads nothing in the value; cmd.exe expands %NAME% once,
// before it parses the line, so the value's own characters (& of "R&D")
// are read unless they stand inside double quotes.
enum class ShellSyntax { kPosixShell, kCmd };
// The syntax of the interpreter runShellCommand starts.
ShellSyntax systemShellSyntax();

// Runs `command` with `variables` (name, value) added to the packer's own
// environment, and waits for it. False with `error` set when it cannot be
// started; otherwise `status` is its exit status and `shown` what it printed
// (at most kMaxShownBytes).
bool runShellCommand(const std::wstring& command, const std::vector<std::pair<std::wstring, std::wstring>>& variables,
                     std::string* shown, std::uint32_t* status, std::string* error);

// Random hex digits in a private folder's name: 128 bits, so that no one
// can guess the name ahead.
constexpr std::size_t kPrivateNameDigits = 32;

// Creates a new folder `beside` + "." + kPrivateNameDigits random hex
// digits + `suffix`, open to this user alone where the system has modes,
// failing rather than taking a folder or link that is already there, so
// that no one can plant it, or files in it, ahead. False with `error` set
// when it cannot.
bool createPrivateFolder(const std::wstring& beside, const std::wstring& suffix, std::wstring* path,
                         std::string* error);
// Removes the folder at `path` if it is empty.
void removeEmptyFolder(const std::wstring& path);

// The files and (empty) folders to remove, in this order, if the packer is
// interrupted (Ctrl+C, a terminal closed, a termination request) before
// they are put in place or removed; at most kMaxInterruptPaths. An empty
// list stops the watch.
constexpr std::size_t kMaxInterruptPaths = 4;
void removeOnInterrupt(const std::vector<std::wstring>& paths);

}  // namespace pack
