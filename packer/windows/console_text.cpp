// Text output (see console_text.h).
#include "packer/console_text.h"

#include <windows.h>

#include "format/attached_format.h"

namespace pack {

namespace {
// GetConsoleMode succeeds only on console handles, so a stream redirected to a file or pipe gives
// false. The null check covers a process that has no such stream.
bool isConsole(HANDLE h) {
  DWORD mode = 0;
  return h != nullptr && h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode);
}

// A console gets UTF-16, so what it shows doesn't depend on its code page; a file or pipe gets the
// UTF-8 bytes unchanged.
void writeTo(DWORD which, const std::string& text) {
  HANDLE h = GetStdHandle(which);
  if (h == nullptr || h == INVALID_HANDLE_VALUE || text.empty()) return;
  if (isConsole(h)) {
    const std::u16string u = format::utf16FromUtf8(text);
    DWORD written = 0;
    WriteConsoleW(h, u.data(), static_cast<DWORD>(u.size()), &written, nullptr);
    return;
  }
  DWORD written = 0;
  WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}
}  // namespace

void writeOut(const std::string& utf8) { writeTo(STD_OUTPUT_HANDLE, utf8); }
void writeErr(const std::string& utf8) { writeTo(STD_ERROR_HANDLE, utf8); }

bool stderrIsConsole() { return isConsole(GetStdHandle(STD_ERROR_HANDLE)); }

}  // namespace pack
