// What the deterministic regression programs share: checks that count
// their failures, an input handed to the program's fuzz target, the inputs
// a replay reads (a file, or every file in a directory not starting with a
// dot, in name order), and the closing verdict.
#pragma once

#include <string>
#include <vector>

namespace regression {

// Counts a failed check and names it on standard error.
void expect(bool ok, const std::string& what);

// The bytes through the program's own fuzz target (which aborts on a wrong
// outcome).
void throughFuzzTarget(const std::string& input);

// Appends the contents of `path` (a file or a directory's files) to
// `inputs`; false when something named cannot be read.
bool readInputs(const std::string& path, std::vector<std::string>* inputs);

// "<program>: all checks passed" (exit status 0) or the count of failed
// checks (exit status 1).
int finish(const char* program);

// The end of a program whose replay needs nothing but the fuzz target:
// every input named in argv[1..] through it, how many were replayed, and
// the verdict of finish().
int replayThenFinish(int argc, char** argv, const char* program);

}  // namespace regression
