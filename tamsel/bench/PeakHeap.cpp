/*
 * Replaces the global operator new and delete so that each allocation through them adds the
 * allocator's usable size to a running total, and each free takes it off again. A second counter
 * keeps the highest total reached. HeapBytesNow, HeapBytesPeak and ResetHeapPeak read or restart
 * these counters with relaxed atomics, so they hold up under concurrent allocation but impose no
 * ordering on other memory.
 */
#include "bench/PeakHeap.h"

#include <atomic>
#include <cstdlib>
#include <new>

#include <malloc.h>

// Every operator new and delete of the binary passes here, so that a benchmark can tell the most memory a
// load held beside the file's size.
namespace {

// Counts usable bytes, which can exceed the requested sizes.
std::atomic<std::int64_t> gNow{0};
std::atomic<std::int64_t> gPeak{0};

void* Allocate(std::size_t size) {
    // A zero-byte request still gets a real block, so each new returns a distinct non-null
    // pointer.
    void* p = std::malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    // fetch_add returns the old total, so the block's size is added again to get the total
    // including it.
    const std::int64_t now =
        gNow.fetch_add(static_cast<std::int64_t>(malloc_usable_size(p)), std::memory_order_relaxed) +
        static_cast<std::int64_t>(malloc_usable_size(p));
    std::int64_t peak = gPeak.load(std::memory_order_relaxed);
    // A failed exchange reloads peak; the loop stops once the stored peak is at least now.
    while (now > peak && !gPeak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
    return p;
}

void Free(void* p) noexcept {
    if (!p) return;
    // The size is read before free, while the block is still valid.
    gNow.fetch_sub(static_cast<std::int64_t>(malloc_usable_size(p)), std::memory_order_relaxed);
    std::free(p);
}

} // namespace

std::int64_t HeapBytesNow() {
    return gNow.load(std::memory_order_relaxed);
}
std::int64_t HeapBytesPeak() {
    return gPeak.load(std::memory_order_relaxed);
}
void ResetHeapPeak() {
    gPeak.store(gNow.load(std::memory_order_relaxed), std::memory_order_relaxed);
}

void* operator new(std::size_t size) {
    return Allocate(size);
}
void* operator new[](std::size_t size) {
    return Allocate(size);
}
void operator delete(void* p) noexcept {
    Free(p);
}
void operator delete[](void* p) noexcept {
    Free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    Free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    Free(p);
}
