// The packer's text output: results on standard output, messages and
// progress on standard error. Text is UTF-8 with "\n" line ends when it goes
// to a file or a pipe (what build pipelines read), and UTF-16 through the
// console itself when it goes to a console window, so names in any script
// show as they are.
#pragma once

#include <string>

namespace pack {

void writeOut(const std::string& utf8);
void writeErr(const std::string& utf8);

// Whether standard error is an interactive console (not a file, a pipe or
// the NUL device).
bool stderrIsConsole();

}  // namespace pack
