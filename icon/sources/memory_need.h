// What a picture will cost in memory, told from the start of its file before anything is decoded:
// so that pictures made side by side (icon/icon_set.cpp) start only where their memory is there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace veskaro {

// How much of a file's start memory_need looks at: a JPEG's EXIF block (64 KiB at most) and its
// frame header behind it, and every other format's header many times over.
inline constexpr std::size_t memory_need_header_bytes = std::size_t{256} << 10;

// The bytes a job making one picture's icon holds at its peak, at most: the file, what its source
// keeps whole (a progressive JPEG's coefficients, an interlaced PNG's packed rows, a WebP's frame,
// a picture turned upright by its EXIF orientation), the resampler's weights and bands, the
// libraries' state, and what the job's `threads` threads hold (stacks, allocator arenas). `start`
// is the file's start (memory_need_header_bytes, or the whole of a shorter file) and `file_bytes`
// its length. A file of no format this program reads counts as the file and the job's state (it is
// refused once read); a picture whose header is not found or not understood, as the most a source
// may hold (limits::whole_picture_bytes) at the largest side. An estimate on the high side, never a
// bound the job keeps to.
std::uint64_t memory_need(std::span<const std::uint8_t> start, std::uint64_t file_bytes,
                          unsigned threads);

// The least any job needs: its libraries' state and one thread.
std::uint64_t least_memory_need();

}  // namespace veskaro
