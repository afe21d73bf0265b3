// What reading a picture and writing an icon share, within the core: a C stream that closes
// itself, the C library's last error, and reading a stream on within a bound.
#pragma once

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <system_error>

#include "icon/icon_types.h"
#include "icon/messages.h"

namespace veskaro {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

inline std::error_code last_c_library_error() {
    return {errno != 0 ? errno : EIO, std::generic_category()};
}

// Appends what `file` gives up to `end` bytes of `content` in all, or to its end, or one block
// past `limit`. Room grows by doubling but never past that block, so that a source that never
// ends holds no more than the limit and a block. Returns false at the file's end or on an error
// (ferror tells which). Memory that runs out is left to the caller.
bool read_on(std::FILE* file, Bytes& content, std::uint64_t end, std::uint64_t limit);

// Reads `file` to its end; `size_hint` is its length where known, and a stream may go on past it
// up to limits::unsized_source_bytes. On failure returns nothing and sets `cause`. Memory that
// runs out is left to the caller.
Bytes read_to_end(std::FILE* file, std::uint64_t size_hint, std::optional<Cause>& cause);

}  // namespace veskaro
