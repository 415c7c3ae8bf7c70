// spec_probe: the paths code in a process of its own, so that a test can see
// it end the way the launcher ends (a reported failure, a silent abort) as an
// exit status. Everything it prints goes to standard output as UTF-8 lines.
//
//   spec_probe expand <template>   expandSpec into a path buffer with the
//                                  environment as inherited
//   spec_probe driver <template>   exportParentPid first, then as "expand":
//                                  the launcher's own start-up steps
//       Both print the expansion, then "START=" and ORMIX_ONEFILE_START (or
//       "(none)"). A failed expansion prints what it produced and then ends
//       through fatalSpecFailed with the template, as the launcher does.
//   spec_probe env <name> [<value>]  writeEnvVar when a value is given, then
//                                  prints readEnvVar(name), or "(none)"
//   spec_probe ownpath             prints getOwnPath()
#include <windows.h>

#include <cwchar>
#include <string>

#include "base/bounded_text.h"
#include "base/fatal.h"
#include "paths/environment.h"
#include "paths/expand_spec.h"
#include "paths/own_path.h"

using namespace launcher;

namespace {

// The expansion target, process-wide like the launcher's extraction directory.
wchar_t gOutput[kPathUnits];

void printLine(const std::wstring& text) {
  std::string bytes;
  if (!text.empty()) {
    const int n =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    bytes.resize(n);
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &bytes[0], n, nullptr, nullptr);
  }
  bytes.push_back('\n');
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

std::wstring orNone(const wchar_t* value) { return value != nullptr ? value : L"(none)"; }

// Variable names are ASCII; the paths code takes them narrow.
std::string narrowName(const wchar_t* name) {
  std::string narrow;
  for (const wchar_t* p = name; *p != 0; ++p) narrow.push_back(static_cast<char>(*p));
  return narrow;
}

int expand(const wchar_t* templateText) {
  const bool expanded = expandSpec(gOutput, templateText, kPathUnits);
  printLine(gOutput);
  if (!expanded) fatalSpecFailed(templateText);
  printLine(L"START=" + orNone(readEnvVar("ORMIX_ONEFILE_START")));
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring mode = argc > 1 ? argv[1] : L"";
  if (mode == L"expand" && argc == 3) return expand(argv[2]);
  if (mode == L"driver" && argc == 3) {
    exportParentPid();
    return expand(argv[2]);
  }
  if (mode == L"env" && (argc == 3 || argc == 4)) {
    const std::string name = narrowName(argv[2]);
    if (argc == 4) writeEnvVar(name.c_str(), argv[3]);
    printLine(orNone(readEnvVar(name.c_str())));
    return 0;
  }
  if (mode == L"ownpath" && argc == 2) {
    printLine(getOwnPath());
    return 0;
  }
  printLine(L"usage: spec_probe expand|driver <template> | env <name> [<value>] | ownpath");
  return 64;
}
