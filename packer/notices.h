// The notices of the code that the launcher stub (and the packer) carry
// from other projects: NOTICES.txt at the top of the sources, built into the
// packer (cmake/embed_text.cmake) so that `ormix-onefile --notices` prints
// what a developer shipping a launcher must ship beside it.
#pragma once

namespace pack {

// NOTICES.txt's bytes, UTF-8, "\n" line ends, NUL-terminated.
extern const char kNoticesText[];

}  // namespace pack
