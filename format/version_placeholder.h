// The pack-time placeholder {VERSION} of an extraction spec: the packer
// replaces it with the launcher's version identifier
// (launcher_identity.h) before it writes the spec into the stub, so that
// each build of an application unpacks into a folder of its own beside
// the others. The launcher never sees it: a stub that carries the text
// (one built with CMake alone) fails on it as on any unknown key. Read by
// the launcher's tokenizer (spec_template.h), so that what counts as the
// placeholder is what the launcher would have read as one. Portable.
#pragma once

#include <cstddef>
#include <string>

namespace format {

// The key, in upper case; matched without regard to ASCII case as the
// launcher's keys are.
constexpr const char* kVersionKey = "VERSION";

// How many {VERSION} placeholders `spec` holds.
std::size_t countVersionPlaceholders(const std::u16string& spec);

// `spec` with each {VERSION} placeholder (with any "{..." before it that
// the launcher would drop, as a "{" inside an open placeholder starts its
// key anew) replaced by `text`; the rest unit for unit.
std::u16string replaceVersionPlaceholders(const std::u16string& spec, const std::u16string& text);

// Where {VERSION} stands in `spec`, for a launcher to find the folders of
// its application's other versions beside its own: true when `spec` holds
// exactly one, as a whole path component (right after a backslash, with a
// backslash or the end right after it), and only literal text after it (no
// placeholder, no brace), so that the launcher's extraction directory ends
// with the version identifier and those very units; `*tailUnits` is their
// count. False for any other spec: its launcher never looks beside its
// folder.
bool versionComponentTail(const std::u16string& spec, std::size_t* tailUnits);

}  // namespace format
