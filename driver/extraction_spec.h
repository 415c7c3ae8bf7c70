// The compiled-in extraction spec.
#pragma once

namespace launcher {

// The template, NUL-terminated, copied out of the image's spec slot.
const wchar_t* compiledExtractionSpec();

}  // namespace launcher
