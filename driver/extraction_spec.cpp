// The spec slot of this launcher image (see format/spec_slot.h). Compiled
// once per launcher target with ORMIX_EXTRACTION_SPEC from the build.
#include "driver/extraction_spec.h"

#include <utility>

#include "base/bounded_text.h"
#include "format/spec_slot.h"
#include "ormix_extraction_spec.h"

namespace launcher {

// A template that fills the slot with literal text expands into the
// extraction directory, a wide path buffer.
static_assert(format::kSpecSlotUnits <= kPathUnits, "the slot's template must fit a path buffer");

namespace {
struct SpecSlot {
  char marker[format::kSpecSlotMarkerBytes];
  wchar_t text[format::kSpecSlotUnits];
};

// The slot as the build fills it: the format's marker, then the template.
template <std::size_t... I>
constexpr SpecSlot builtSlot(std::index_sequence<I...>) {
  return SpecSlot{{format::kSpecSlotMarker[I]...}, ORMIX_EXTRACTION_SPEC};
}

// volatile: the packer may rewrite the text in the file, so the compiler
// must read it from the image instead of folding the build's value in.
__attribute__((used)) volatile const SpecSlot gSpecSlot =
    builtSlot(std::make_index_sequence<format::kSpecSlotMarkerBytes>());

wchar_t gSpec[format::kSpecSlotUnits];
}  // namespace

const wchar_t* compiledExtractionSpec() {
  if (gSpec[0] == 0) {
    for (unsigned i = 0; i + 1 < format::kSpecSlotUnits; ++i) gSpec[i] = gSpecSlot.text[i];
    gSpec[format::kSpecSlotUnits - 1] = 0;
  }
  return gSpec;
}

}  // namespace launcher
