#include "icon/spng_context.h"

#include <spng.h>

#include <new>

namespace veskaro {

void SpngContextFree::operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }

SpngContext new_spng_context(int flags) {
    SpngContext ctx(spng_ctx_new(flags));
    if (!ctx) throw std::bad_alloc();
    return ctx;
}

bool png_out_of_memory(int spng_error) {
    return spng_error == SPNG_EMEM || spng_error == SPNG_EZLIB_INIT;
}

}  // namespace veskaro
