/*
 * Reads a source picture whole, or piece by piece through PictureInput, which serves bytes in
 * memory, a regular file it seeks in, or a stream read only forward. What a stream has given stays
 * in `kept`, so earlier offsets can be read again. read_whole_file and PictureInput open a path
 * through open_source, and their failures are thrown as reading_failure naming the source;
 * read_file_start gives no value instead.
 */
#include "icon/picture_input.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "icon/file_streams.h"
#include "icon/limits.h"
#include "icon/memory_failure.h"
#include "icon/messages.h"
#include "icon/naming.h"
#include "icon/platform/platform.h"

namespace veskaro {
namespace fs = std::filesystem;

namespace {

constexpr std::size_t read_block = std::size_t{1} << 16;

}  // namespace

// Appends whole blocks until `content` holds at least `end` bytes, so it may hold more: `end` 10
// on empty content asks for 65536. False means a short read, at the end or on an error, which
// callers tell apart with ferror.
bool read_on(std::FILE* file, Bytes& content, std::uint64_t end, std::uint64_t limit) {
    // The block beyond `limit` lets callers see content.size() > limit: a source of exactly
    // `limit` bytes passes, a longer one is found out.
    const std::uint64_t most = limit + read_block;
    while (content.size() < std::min(end, most)) {
        const std::size_t have = content.size();
        const std::size_t wanted =
            static_cast<std::size_t>(std::min<std::uint64_t>(read_block, most - have));
        // Capacity doubles to keep copying rare, but never asks for more than `most`.
        if (content.capacity() < have + wanted) {
            content.reserve(static_cast<std::size_t>(
                std::min<std::uint64_t>(std::max<std::size_t>(2 * have, have + wanted), most)));
        }
        content.resize(have + wanted);
        const std::size_t count = std::fread(content.data() + have, 1, wanted, file);
        content.resize(have + count);
        if (count < wanted) return false;
    }
    return true;
}

Bytes read_to_end(std::FILE* file, std::uint64_t size_hint, std::optional<Cause>& cause) {
    // A file recorded as larger than unsized_source_bytes may be read up to its recorded size;
    // only growth past that is refused.
    const std::uint64_t limit = std::max(size_hint, limits::unsized_source_bytes);
    Bytes content;
    content.reserve(static_cast<std::size_t>(size_hint));
    read_on(file, content, std::numeric_limits<std::uint64_t>::max(), limit);
    if (content.size() > limit) {
        cause = endless_source_cause();
        return {};
    }
    if (std::ferror(file)) {
        cause = system_cause(last_c_library_error());
        return {};
    }
    return content;
}

namespace {

// Reads `file` to its end, or throws reading_failure naming `name`.
Bytes read_picture(std::FILE* file, std::uint64_t size_hint, const std::string& name) {
    std::optional<Cause> cause;
    Bytes content =
        on_memory_failure([&] { return read_to_end(file, size_hint, cause); },
                          [&](const Cause& memory) { return reading_failure(name, memory); });
    if (cause) throw reading_failure(name, *cause);
    return content;
}

// The file at `path` opened for reading and its state, or IconError naming it.
FileHandle open_source(const fs::path& path, platform::FileState& state) {
    const std::string name = path_to_utf8(path);
    // Before the name is touched: opening a device's name on Windows opens the device.
    if (platform::is_reserved_name(path)) throw reading_failure(name, reserved_name_cause());
    std::error_code error;
    // The kind is settled before opening, since opening a FIFO for reading can block until
    // something opens it to write.
    state = platform::file_state(path, error);
    if (error) throw reading_failure(name, system_cause(error));
    if (state.kind == platform::FileKind::missing)
        throw reading_failure(name, missing_file_cause());
    if (state.kind == platform::FileKind::folder) {
        throw reading_failure(name, folder_not_file_cause());
    }
    // A FIFO or a device in a folder (or a link there to one) is no picture, and one that never
    // ends would keep the job reading; the system's own streams (/dev/stdin, a shell's <(…)) are
    // the way to give a picture through a pipe.
    if (state.kind == platform::FileKind::other && !platform::is_system_stream_name(path)) {
        throw reading_failure(name, not_a_file_cause());
    }
    FileHandle file(platform::open_for_reading(path, error));
    if (!file) throw reading_failure(name, system_cause(error));
    return file;
}

}  // namespace

// What lies behind a PictureInput that is not in memory; for one in memory, file_ is null. `size`
// and `position` count only when `sized` is true, `kept` and `ended` only when it is false.
struct PictureInput::File {
    FileHandle handle;  // null for standard input, which is not closed
    std::FILE* stream = nullptr;
    bool sized = false;  // a regular file, read at any position
    std::uint64_t size = 0;
    // Where the next fread begins. It must follow each seek and read, because read() seeks only
    // when the offset differs from it.
    std::uint64_t position = 0;
    Bytes kept;          // what a stream has given so far
    bool ended = false;  // the stream has given its last byte
};

// The bytes are referred to, not copied, so they must outlive this object and the spans view()
// gives.
PictureInput::PictureInput(std::span<const std::uint8_t> bytes, std::string name)
    : name_(std::move(name)), memory_(bytes) {}

PictureInput::PictureInput(const fs::path& path)
    : name_(path_to_utf8(path)), file_(std::make_unique<File>()) {
    platform::FileState state;
    file_->handle = open_source(path, state);
    file_->stream = file_->handle.get();
    // A device or a FIFO has no length to go by, and may not seek.
    file_->sized = state.kind == platform::FileKind::regular;
    file_->size = state.size;
}

PictureInput PictureInput::standard_input() {
    PictureInput input;
    input.name_ = standard_input_name();
    // `handle` stays null and `sized` false, so even a file redirected to standard input is read
    // forward into `kept`.
    input.file_ = std::make_unique<File>();
    input.file_->stream = platform::standard_input();
    return input;
}

// Defaulted here, where File is complete, because unique_ptr needs that to destroy it.
PictureInput::~PictureInput() = default;
PictureInput::PictureInput(PictureInput&&) noexcept = default;

std::optional<std::uint64_t> PictureInput::known_length() const {
    if (!file_) return memory_.size();
    if (file_->sized) return file_->size;
    return std::nullopt;
}

std::uint64_t PictureInput::length() {
    if (const std::optional<std::uint64_t> known = known_length()) return *known;
    read_stream_to(std::numeric_limits<std::uint64_t>::max());
    return file_->kept.size();
}

// Unless it throws, a call that reads leaves `kept` with at least `end` bytes, or with the whole
// stream if that is shorter. Stopping at read_on's cap cannot pass for success: the content is
// then over the limit, which throws.
void PictureInput::read_stream_to(std::uint64_t end) {
    File& file = *file_;
    if (file.ended || file.kept.size() >= end) return;
    on_memory_failure(
        [&] {
            file.ended = !read_on(file.stream, file.kept, end, limits::unsized_source_bytes);
            return 0;
        },
        [&](const Cause& memory) { return reading_failure(name_, memory); });
    if (std::ferror(file.stream)) {
        throw reading_failure(name_, system_cause(last_c_library_error()));
    }
    if (file.kept.size() > limits::unsized_source_bytes) {
        throw reading_failure(name_, endless_source_cause());
    }
}

// Returns the number of bytes copied; an offset past the end gives 0, not a failure. A stream is
// first read as far as needed: offset 100 with 16 bytes needs 116, and the rest of the block
// fetched serves later reads.
std::size_t PictureInput::read(std::uint64_t offset, std::span<std::uint8_t> out) {
    if (!file_) {
        if (offset >= memory_.size()) return 0;
        const std::size_t count =
            static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), memory_.size() - offset));
        std::memcpy(out.data(), memory_.data() + offset, count);
        return count;
    }
    File& file = *file_;
    if (!file.sized) {
        read_stream_to(offset + out.size());
        if (offset >= file.kept.size()) return 0;
        const std::size_t count = static_cast<std::size_t>(
            std::min<std::uint64_t>(out.size(), file.kept.size() - offset));
        std::memcpy(out.data(), file.kept.data() + offset, count);
        return count;
    }
    if (offset >= file.size || out.empty()) return 0;
    if (offset != file.position) {
        if (std::error_code error = platform::seek_to(file.stream, offset)) {
            throw reading_failure(name_, system_cause(error));
        }
        file.position = offset;
    }
    const std::size_t count = std::fread(out.data(), 1, out.size(), file.stream);
    file.position += count;
    if (std::ferror(file.stream)) {
        throw reading_failure(name_, system_cause(last_c_library_error()));
    }
    return count;
}

// Bytes in memory are given without copying. Others lie in view_, which the next call overwrites,
// so their span must not be kept across calls. Near the end the result is shorter: view(8, 4) of
// 10 bytes gives 2.
std::span<const std::uint8_t> PictureInput::view(std::uint64_t offset, std::size_t count) {
    if (!file_) {
        if (offset >= memory_.size()) return {};
        return memory_.subspan(
            static_cast<std::size_t>(offset),
            static_cast<std::size_t>(std::min<std::uint64_t>(count, memory_.size() - offset)));
    }
    view_.resize(count);
    view_.resize(read(offset, view_));
    return view_;
}

// `kept` stays empty for a regular file, so that counts as 0.
std::uint64_t PictureInput::held_bytes() const {
    if (!file_) return memory_.size();
    return file_->kept.size();
}

Bytes read_whole_file(const fs::path& path) {
    platform::FileState state;
    FileHandle file = open_source(path, state);
    // The recorded size is only a hint for memory and limit; reading goes on to the real end.
    return read_picture(file.get(), state.size, path_to_utf8(path));
}

Bytes read_standard_input() {
    return read_picture(platform::standard_input(), 0, standard_input_name());
}

// A failure to open or read gives nullopt. A file shorter than `count` gives what it has, so an
// empty file gives empty Bytes, not nullopt.
std::optional<Bytes> read_file_start(const fs::path& path, std::size_t count) {
    std::error_code error;
    FileHandle file(platform::open_for_reading(path, error));
    if (!file) return std::nullopt;
    Bytes start(count);
    start.resize(std::fread(start.data(), 1, count, file.get()));
    if (std::ferror(file.get())) return std::nullopt;
    return start;
}

}  // namespace veskaro
