// foundation-reporters: ends through one of the launcher's fatal reporters,
// so that a test can watch the real reporter in a process of its own.
//   error <message> | code <message> <code> | open <path> | room <path> <needed> <free> | spec <text> | abort
#include <cwchar>
#include <string>

#include "base/fatal.h"

using namespace launcher;

namespace {
std::string ascii(const wchar_t* text) {
  std::string out;
  for (; *text != 0; ++text) out.push_back(static_cast<char>(*text));
  return out;
}
}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring what = argc > 1 ? argv[1] : L"";
  if (what == L"error" && argc == 3) fatalError(ascii(argv[2]).c_str());
  if (what == L"code" && argc == 4) {
    fatalErrorCode(ascii(argv[2]).c_str(), static_cast<std::uint32_t>(std::wcstoul(argv[3], nullptr, 0)));
  }
  if (what == L"open" && argc == 3) fatalOpenFailed(argv[2], 0);
  if (what == L"room" && argc == 5) {
    fatalNoRoom(argv[2], std::wcstoull(argv[3], nullptr, 0), std::wcstoull(argv[4], nullptr, 0));
  }
  if (what == L"spec" && argc == 3) fatalSpecFailed(argv[2]);
  if (what == L"abort") silentAbort();
  return 64;
}
