// The Windows entry point: the command line as the system's wide strings.
#include <string>
#include <vector>

#include "packer/commands.h"

int wmain(int argc, wchar_t** argv) { return pack::runOrmixOnefile(std::vector<std::wstring>(argv + 1, argv + argc)); }
