// Running a command line the way a build script would: through the
// system's command interpreter (cmd.exe on Windows, /bin/sh elsewhere), with
// no input (a tool that waits for a password must not hang a build) and its
// standard output and error collected together. The header is free of
// system headers; each build has its own implementation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace pack {

// What is kept of a command's output; tools explain a failure in a few lines.
constexpr std::size_t kMaxShownBytes = 16 * 1024;

// Runs `command` and waits for it. False with `error` set when it cannot be
// started; otherwise `status` is its exit status and `shown` what it printed
// (at most kMaxShownBytes).
bool runShellCommand(const std::wstring& command, std::string* shown, std::uint32_t* status, std::string* error);

}  // namespace pack
