// The spec slot of this launcher image (see format/spec_slot.h). Compiled
// once per launcher target with ORMIX_EXTRACTION_SPEC from the build.
#include "driver/extraction_spec.h"

#include "format/spec_slot.h"
#include "ormix_extraction_spec.h"

namespace {
struct SpecSlot {
  char marker[format::kSpecSlotMarkerBytes];
  wchar_t text[format::kSpecSlotUnits];
};

// volatile: the packer may rewrite the text in the file, so the compiler
// must read it from the image instead of folding the build's value in.
__attribute__((used)) volatile const SpecSlot gSpecSlot = {
    {'#', 'o', 'r', 'm', 'i', 'x', '-', 's', 'p', 'e', 'c', '-', 's', 'l', 'o', 't'},
    ORMIX_EXTRACTION_SPEC};

wchar_t gSpec[format::kSpecSlotUnits];
}  // namespace

const wchar_t* compiledExtractionSpec() {
  if (gSpec[0] == 0) {
    for (unsigned i = 0; i + 1 < format::kSpecSlotUnits; ++i) gSpec[i] = gSpecSlot.text[i];
    gSpec[format::kSpecSlotUnits - 1] = 0;
  }
  return gSpec;
}
