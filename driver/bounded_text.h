// Bounded copies and appends into fixed-capacity UTF-16 buffers. Every one
// keeps the text and its NUL within the capacity or ends the launcher by the
// silent abort; nothing is ever cut short.
#pragma once

#include <cstddef>

// Wide path buffer: the extraction directory, target paths, the own module
// path of the command line and the working copies of directory creation.
constexpr std::size_t kPathUnits = 4096;

std::size_t wideLength(const wchar_t* text);
void copyWide(wchar_t* dest, std::size_t capacity, const wchar_t* text);
void appendWide(wchar_t* dest, std::size_t capacity, const wchar_t* text);
void appendWideUnits(wchar_t* dest, std::size_t capacity, const wchar_t* text, std::size_t count);
void appendWideChar(wchar_t* dest, std::size_t capacity, wchar_t c);
