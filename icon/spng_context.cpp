#include "icon/spng_context.h"

#include <spng.h>

#include <cstdlib>
#include <new>

namespace veskaro {
namespace {

// libspng hands its allocation functions nothing but the size, so a failure is counted for the
// thread that met it: libspng, and zlib under it, allocate only on the thread that called them.
thread_local std::uint64_t failed_allocations = 0;

void* noted(void* block, bool asked_for_bytes) {
    if (!block && asked_for_bytes) ++failed_allocations;
    return block;
}
void* allocate(std::size_t size) { return noted(std::malloc(size), size != 0); }
void* reallocate(void* block, std::size_t size) {
    return noted(std::realloc(block, size), size != 0);
}
void* allocate_zeroed(std::size_t count, std::size_t size) {
    return noted(std::calloc(count, size), count != 0 && size != 0);
}
void release(void* block) { std::free(block); }

}  // namespace

void SpngContextFree::operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }

SpngContext new_spng_context(int flags) {
    spng_alloc allocator{allocate, reallocate, allocate_zeroed, release};
    SpngContext ctx(spng_ctx_new2(&allocator, flags));
    if (!ctx) throw std::bad_alloc();
    return ctx;
}

SpngMemoryWatch::SpngMemoryWatch() : failures_at_start_(failed_allocations) {}

bool SpngMemoryWatch::ran_out(int spng_error) const {
    return spng_error == SPNG_EMEM || spng_error == SPNG_EZLIB_INIT ||
           failed_allocations != failures_at_start_;
}

}  // namespace veskaro
