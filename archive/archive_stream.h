// The launcher's one archive stream over the compressed span: opened after
// the header check, read by the extraction loop, closed after the end
// record. Every failure ends the launcher with its message.
#pragma once

#include <cstdint>

#include "format/stream_reader.h"

// "Error, couldn't allocate memory." when the buffer or context is missing.
void openArchiveStream(const void* span, std::uint64_t spanBytes);
// Exactly `count` bytes, or "Error, couldn't decode attached data.".
void readArchiveStream(void* dest, std::uint64_t count);
void closeArchiveStream();

// The process-wide stream, for the record reads of the extraction loop.
format::ArchiveStream& archiveStream();
