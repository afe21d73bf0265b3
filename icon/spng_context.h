// What the PNG source and the icon's PNG encoder share of libspng: the context's ownership and
// the codes that mean memory ran out.
#pragma once

#include <memory>

struct spng_ctx;

namespace veskaro {

struct SpngContextFree {
    void operator()(spng_ctx* ctx) const;
};
using SpngContext = std::unique_ptr<spng_ctx, SpngContextFree>;

// A new libspng context with `flags` (0 to decode, SPNG_CTX_ENCODER to encode). Throws
// std::bad_alloc when none can be made.
SpngContext new_spng_context(int flags);

// True for libspng's codes of memory that ran out, its own or zlib's.
bool png_out_of_memory(int spng_error);

}  // namespace veskaro
