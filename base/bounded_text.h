// Bounded UTF-16 text: copies and appends into fixed-capacity buffers, the
// widening of ASCII text, and the one heap copy of a wide string. Every
// bounded write keeps the text and its NUL within the capacity or ends the
// launcher by the silent abort; nothing is ever cut short.
#pragma once

#include <cstddef>

namespace launcher {

// Wide path buffer, NUL included, so it holds paths of at most 4095 units:
// the extraction directory, target paths, the module path of the child's
// command line and the working copies of directory creation.
constexpr std::size_t kPathUnits = 4096;

std::size_t wideLength(const wchar_t* text);
void copyWide(wchar_t* dest, std::size_t capacity, const wchar_t* text);
void appendWide(wchar_t* dest, std::size_t capacity, const wchar_t* text);
void appendWideUnits(wchar_t* dest, std::size_t capacity, const wchar_t* text, std::size_t count);
void appendWideChar(wchar_t* dest, std::size_t capacity, wchar_t c);

// Widens ASCII text one byte at a time with mbstowcs into `dest`; a byte that
// does not give exactly one wide character, or no room, is a silent abort.
void widenNarrow(wchar_t* dest, std::size_t capacity, const char* text);

// A heap copy of `text` with its NUL, the caller's to keep; null when the
// allocation fails (each caller decides what that means for it).
wchar_t* heapCopy(const wchar_t* text);

}  // namespace launcher
