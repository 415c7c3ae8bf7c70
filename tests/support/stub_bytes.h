// The launcher stub's bytes, for the tests that take the real stub apart
// without running it: the Windows tests read it beside themselves
// (fixtures.cpp), the host build's from the file ctest names
// (tests/host/).
#pragma once

#include <string>

namespace testsupport {

// The stub's bytes; fails the current test when it can't be read.
std::string stubBytes();

}  // namespace testsupport
