#pragma once

#include <cstdint>

// Bytes held through operator new by the whole bench binary, and the most held since the last reset.
std::int64_t HeapBytesNow();
std::int64_t HeapBytesPeak();
// Starts a new peak at what is held now.
void ResetHeapPeak();
