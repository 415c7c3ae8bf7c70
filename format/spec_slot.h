// The extraction-spec slot: a fixed-capacity constant in the launcher's
// image, found by its marker, that holds the compiled-in extraction spec.
// The build fills it; the packer may rewrite it in a copy of the stub, so a
// launcher's spec can change without rebuilding. The launcher reads it and
// consults nothing else.
#pragma once

#include <cstddef>

namespace format {

constexpr std::size_t kSpecSlotMarkerBytes = 16;
constexpr char kSpecSlotMarker[kSpecSlotMarkerBytes] = {'#', 'o', 'r', 'm', 'i', 'x', '-', 's',
                                                        'p', 'e', 'c', '-', 's', 'l', 'o', 't'};
// Template units, NUL included (an expansion holds at most 4095 units too).
constexpr std::size_t kSpecSlotUnits = 4096;

}  // namespace format
