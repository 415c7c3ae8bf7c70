// The packer's text in its three forms: UTF-8 for messages, the system's
// wide strings for its calls, and the format's UTF-16 units for names. A
// wide string holds UTF-16 units on every system (one unit per wchar_t, also
// where wchar_t is wider), so names and paths keep one form throughout; the
// system layer of each build converts at its calls. Portable; the
// conversions themselves are the format's (attached_format.h).
#pragma once

#include <cstdint>
#include <string>

namespace pack {

// Narrow (UTF-8) text of a UTF-16 path or name, for messages.
std::string utf8(const std::wstring& text);
std::string utf8(const std::u16string& text);
// Narrow text of what a launcher holds (a record name, its extraction spec,
// its version strings), for listings and messages: control characters (C0,
// DEL and C1, which a terminal takes as commands: ESC ] 0 ; sets its title),
// bidirectional controls (U+202A-U+202E, U+2066-U+2069, U+200E, U+200F,
// U+061C, which reorder what a reader sees) and zero-width characters
// (U+200B-U+200D, U+2060-U+2064, U+FEFF, U+180E) are shown as "<U+001B>"
// instead. No Windows file name holds '<', so a valid name can't spell the
// escape itself.
std::string printable(const std::u16string& text);
std::string printable(const std::wstring& text);
// A name's units as the system's wide string, and back.
std::wstring wide(const std::u16string& text);
std::u16string units(const std::wstring& text);
// A CRC-32 as messages and listings show it: 8 lowercase hex digits.
std::string hex32(std::uint32_t value);

// Names compared as Windows compares file names, ignoring case unit by unit
// (the system's own case table where the build has one).
bool sameIgnoringCase(const std::u16string& a, const std::u16string& b);
bool lessIgnoringCase(const std::u16string& a, const std::u16string& b);

}  // namespace pack
