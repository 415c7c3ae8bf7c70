// The reuse check of a record table's files on two processors. While the
// frame step asks for the checksums of a table's files one by one from the
// first, a second thread checksums them from the last one backwards, each
// file by whichever thread takes it first, until the two meet. A warm start
// spends most of its time reading and checksumming files; on the
// benchmark's 667 MB tree one thread takes about 0.3 s of a 0.5 s start.
// The second thread has buffers of its own (a path, a name, a 1 MiB piece);
// everything else stays on the main thread.
#pragma once

#include <cstdint>

#include "format/record_table.h"

namespace launcher {

// Sets out `table`, whose first entry is record `firstRecord`, its files
// under `directory` (which must stay as it is until endCheckAhead), for the
// second thread, which starts when the main thread asks for the second
// file (the first one matched). Nothing of this happens on a single
// processor, for a table of one file, or when the thread can't be made: the
// main thread then checks every file itself, as it would without this.
void beginCheckAhead(const wchar_t* directory, const format::RecordTable& table, std::uint64_t firstRecord);

// For record `record` of the table begun: true when the second thread took
// its file, with its answer (waiting for it if need be); false when the
// main thread must checksum the file itself (and from now on the second
// thread leaves it alone).
bool checkedAhead(std::uint64_t record, bool* readable, std::uint32_t* checksum);

// Ends the second thread (it stops within one piece of its file) and
// forgets the table.
void endCheckAhead();

}  // namespace launcher
