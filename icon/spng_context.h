// What the PNG source and the icon's PNG encoder share of libspng: the context's ownership and
// telling memory that ran out from damaged data.
#pragma once

#include <cstdint>
#include <memory>

struct spng_ctx;

namespace veskaro {

struct SpngContextFree {
    void operator()(spng_ctx* ctx) const;
};
using SpngContext = std::unique_ptr<spng_ctx, SpngContextFree>;

// A new libspng context with `flags` (0 to decode, SPNG_CTX_ENCODER to encode), whose
// allocations, and zlib's under it, are seen by SpngMemoryWatch. Throws std::bad_alloc when
// none can be made.
SpngContext new_spng_context(int flags);

// Tells whether memory ran out in libspng, or in zlib under it, on the calling thread since the
// watch was made. libspng's codes alone cannot: zlib's inflate, short of memory for its window,
// reads to libspng as a broken stream, and is reported as damaged data.
class SpngMemoryWatch {
  public:
    SpngMemoryWatch();

    // True when `spng_error` is one of libspng's codes of memory that ran out, or when an
    // allocation failed since the watch was made.
    bool ran_out(int spng_error) const;

  private:
    std::uint64_t failures_at_start_;
};

}  // namespace veskaro
