// The one growth rule of the launcher's heap arrays: lists whose length is
// known only once a walk has ended (the records an index will hold, the
// records a sibling version offers for linking) grow by doubling, so that
// n appends cost O(n) copying and few allocations.
#pragma once

#include <cstddef>

namespace launcher {

// The first capacity of an array that grows, in items.
constexpr std::size_t kFirstGrowingItems = 1024;

// Makes `*buffer` (realloc'd storage of `*capacity` items of `itemBytes`
// each, or nullptr with a capacity of 0) hold at least `need` items,
// doubling its capacity. False, the buffer and capacity unchanged, when
// the memory can't be had or the size would not fit a size_t.
bool growArray(void** buffer, std::size_t* capacity, std::size_t need, std::size_t itemBytes);

}  // namespace launcher
