#include "icon/file_io.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <random>
#include <stdexcept>
#include <vector>

#include "icon/limits.h"
#include "icon/memory_failure.h"
#include "icon/messages.h"
#include "icon/platform/platform.h"

namespace veskaro {
namespace fs = std::filesystem;

namespace {

using Parts = std::span<const std::span<const std::uint8_t>>;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

std::error_code last_c_library_error() {
    return {errno != 0 ? errno : EIO, std::generic_category()};
}

[[noreturn]] void fail_writing(const fs::path& path, const std::string& cause) {
    throw writing_failure(path, cause);
}

constexpr std::size_t read_block = std::size_t{1} << 16;

// Appends what `file` gives up to `end` bytes of `content` in all, or to its end, or one block
// past `limit`. Room grows by doubling but never past that block, so that a source that never
// ends holds no more than the limit and a block. Returns false at the file's end or on an error
// (ferror tells which). Memory that runs out is left to the caller.
bool read_on(std::FILE* file, Bytes& content, std::uint64_t end, std::uint64_t limit) {
    const std::uint64_t most = limit + read_block;
    while (content.size() < std::min(end, most)) {
        const std::size_t have = content.size();
        const std::size_t wanted =
            static_cast<std::size_t>(std::min<std::uint64_t>(read_block, most - have));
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

// Reads `file` to its end; `size_hint` is its length where known. On failure returns nothing and
// sets `cause`. Memory that runs out is left to the caller.
Bytes read_to_end(std::FILE* file, std::uint64_t size_hint, std::string& cause) {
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

// Reads `file` to its end, or throws reading_failure naming `name`.
Bytes read_picture(std::FILE* file, std::uint64_t size_hint, const std::string& name) {
    std::string cause;
    Bytes content =
        on_memory_failure([&] { return read_to_end(file, size_hint, cause); },
                          [&](const std::string& memory) { return reading_failure(name, memory); });
    if (!cause.empty()) throw reading_failure(name, cause);
    return content;
}

std::error_code write_parts(std::FILE* file, Parts parts, const WriteStep& write) {
    for (std::span<const std::uint8_t> part : parts) {
        if (part.empty()) continue;
        if (std::error_code error = write(file, part)) return error;
    }
    return {};
}

std::uint64_t total_length(Parts parts) {
    std::uint64_t length = 0;
    for (std::span<const std::uint8_t> part : parts) length += part.size();
    return length;
}

// A hidden name for a file in the target's folder, so that the rename stays within one file
// system. Its length does not depend on the target's, so every name the file system takes for
// the target leaves room for it.
fs::path temporary_name() {
    std::random_device seed;
    std::mt19937_64 generator((std::uint64_t{seed()} << 32) | seed());
    char name[32];
    std::snprintf(name, sizeof name, ".veskaro-%016llx.tmp",
                  static_cast<unsigned long long>(generator()));
    return name;
}

// What a target is and the name that receives its content.
struct Target {
    platform::FileState state;
    // The target, or the file its symbolic links finally lead to; empty for a device or FIFO.
    fs::path destination;
};

// Looks at `target` and refuses, naming it, what can be known to fail before anything is
// written (see check_target_writable).
Target inspect_target(const fs::path& target) {
    // Written to, such a name on Windows reaches a device and makes no file.
    if (platform::is_reserved_name(target)) fail_writing(target, reserved_name_cause());
    // What the target is, as the system sees it through every link (also /dev/stdout's).
    std::error_code error;
    Target found{platform::file_state(target, error), {}};
    const platform::FileState& state = found.state;
    if (error) fail_writing(target, system_cause(error));
    if (state.kind == platform::FileKind::folder) fail_writing(target, target_is_folder_cause());
    if (state.kind == platform::FileKind::other) return found;
    // As cp does: writing through a link to nothing would create a file somewhere else.
    if (state.link_to_nothing) fail_writing(target, link_to_nothing_cause());

    // The name to replace: the file the links lead to.
    found.destination = platform::final_target(target, error);
    if (error) fail_writing(target, system_cause(error));
    const fs::path folder = found.destination.parent_path();
    if (state.kind == platform::FileKind::missing) {
        const platform::FileState folder_state =
            platform::file_state(folder.empty() ? fs::path(".") : folder, error);
        if (error) fail_writing(target, system_cause(error));
        if (folder_state.kind == platform::FileKind::missing) {
            fail_writing(target, folder_missing_cause(folder));
        }
        if (folder_state.kind != platform::FileKind::folder) {
            fail_writing(target, not_a_folder_cause(folder));
        }
        if (std::error_code refused = platform::check_folder_writable(folder)) {
            fail_writing(target, no_new_file_cause(system_cause(refused)));
        }
    } else {
        // An existing file may still be written in place where its folder takes no new file.
        if (state.read_only) fail_writing(target, read_only_cause());
        if (std::error_code refused = platform::check_writable(found.destination)) {
            fail_writing(target, system_cause(refused));
        }
    }
    return found;
}

// Writes into a device or a FIFO as it is: such a target is never replaced.
void write_directly(const fs::path& target, Parts parts, const WriteStep& write) {
    std::error_code error;
    FileHandle file(platform::open_for_writing(target, error));
    if (!file) fail_writing(target, system_cause(error));
    error = write_parts(file.get(), parts, write);
    if (!error && std::fflush(file.get()) != 0) error = last_c_library_error();
    if (!error && std::fclose(file.release()) != 0) error = last_c_library_error();
    if (error) fail_writing(target, system_cause(error));
}

void write_in_place(const fs::path& target, const fs::path& destination, Parts parts,
                    const WriteStep& write) {
    // Without the old bytes a failure could not be undone, so nothing is written then.
    std::error_code error;
    std::string cause;
    Bytes old_content;
    if (FileHandle old_file{platform::open_for_reading(destination, error)}) {
        std::error_code unknown_size;
        const std::uint64_t size = platform::file_state(destination, unknown_size).size;
        old_content = on_memory_failure([&] { return read_to_end(old_file.get(), size, cause); },
                                        [&](const std::string& memory) {
                                            return writing_failure(
                                                target, old_content_unreadable_cause(memory));
                                        });
    } else {
        cause = system_cause(error);
    }
    if (!cause.empty()) fail_writing(target, old_content_unreadable_cause(cause));

    FileHandle file(platform::open_for_writing(destination, error));
    if (!file) fail_writing(target, system_cause(error));
    // Unbuffered, so that a failed write leaves nothing pending that could stand in the way of
    // writing the old bytes back.
    std::setvbuf(file.get(), nullptr, _IONBF, 0);
    error = write_parts(file.get(), parts, write);
    if (!error) error = platform::truncate_file(file.get(), total_length(parts));
    if (!error) error = platform::flush_to_disk(file.get());
    if (!error) {
        if (std::fclose(file.release()) != 0) {
            fail_writing(target, system_cause(last_c_library_error()));
        }
        return;
    }

    // The old bytes fit where they were: the file still holds the blocks they took.
    std::clearerr(file.get());
    const std::span<const std::uint8_t> old_part = old_content;
    std::error_code restored = std::fseek(file.get(), 0, SEEK_SET) == 0
                                   ? write_parts(file.get(), Parts(&old_part, 1), write)
                                   : last_c_library_error();
    if (!restored) restored = platform::truncate_file(file.get(), old_content.size());
    if (!restored) restored = platform::flush_to_disk(file.get());
    file.reset();
    if (restored) {
        fail_writing(target, not_restored_cause(system_cause(error), system_cause(restored)));
    }
    fail_writing(target, system_cause(error));
}

}  // namespace

std::string path_to_utf8(const fs::path& path) {
    std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

fs::path path_from_utf8(std::string_view text) {
    return fs::path(std::u8string(text.begin(), text.end()));
}

namespace {

// The file at `path` opened for reading and its state, or IconError naming it.
FileHandle open_source(const fs::path& path, platform::FileState& state) {
    const std::string name = path_to_utf8(path);
    // Before the name is touched: opening a device's name on Windows opens the device.
    if (platform::is_reserved_name(path)) throw reading_failure(name, reserved_name_cause());
    std::error_code error;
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

struct PictureInput::File {
    FileHandle handle;  // null for standard input, which is not closed
    std::FILE* stream = nullptr;
    bool sized = false;  // a regular file, read at any position
    std::uint64_t size = 0;
    std::uint64_t position = 0;
    Bytes kept;          // what a stream has given so far
    bool ended = false;  // the stream has given its last byte
};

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
    input.file_ = std::make_unique<File>();
    input.file_->stream = platform::standard_input();
    return input;
}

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

void PictureInput::read_stream_to(std::uint64_t end) {
    File& file = *file_;
    if (file.ended || file.kept.size() >= end) return;
    std::string cause;
    on_memory_failure(
        [&] {
            file.ended = !read_on(file.stream, file.kept, end, limits::unsized_source_bytes);
            return 0;
        },
        [&](const std::string& memory) { return reading_failure(name_, memory); });
    if (std::ferror(file.stream)) {
        throw reading_failure(name_, system_cause(last_c_library_error()));
    }
    if (file.kept.size() > limits::unsized_source_bytes) {
        throw reading_failure(name_, endless_source_cause());
    }
}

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

std::uint64_t PictureInput::held_bytes() const {
    if (!file_) return memory_.size();
    return file_->kept.size();
}

Bytes read_whole_file(const fs::path& path) {
    platform::FileState state;
    FileHandle file = open_source(path, state);
    return read_picture(file.get(), state.size, path_to_utf8(path));
}

Bytes read_standard_input() {
    return read_picture(platform::standard_input(), 0, standard_input_name());
}

std::optional<Bytes> read_file_start(const fs::path& path, std::size_t count) {
    std::error_code error;
    FileHandle file(platform::open_for_reading(path, error));
    if (!file) return std::nullopt;
    Bytes start(count);
    start.resize(std::fread(start.data(), 1, count, file.get()));
    if (std::ferror(file.get())) return std::nullopt;
    return start;
}

void ensure_output_is_not_source(const fs::path& source, const fs::path& output) {
    const auto identity = [](const fs::path& path, platform::StandardStream stream) {
        return path == standard_stream ? platform::standard_stream_identity(stream)
                                       : platform::file_identity(path);
    };
    const auto source_file = identity(source, platform::StandardStream::input);
    if (!source_file || source_file != identity(output, platform::StandardStream::output)) return;
    if (output == standard_stream) {
        throw standard_output_failure(source == standard_stream
                                          ? standard_output_is_standard_input_cause()
                                          : standard_output_is_source_cause(source));
    }
    fail_writing(output, source == standard_stream ? output_is_standard_input_cause()
                                                   : output_is_source_cause(source));
}

void check_target_writable(const fs::path& target) { inspect_target(target); }

std::error_code write_bytes(std::FILE* file, std::span<const std::uint8_t> bytes) {
    if (std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size()) return {};
    return last_c_library_error();
}

void replace_file(const fs::path& target, Parts parts, const WriteStep& write) {
    const Target found = inspect_target(target);
    if (found.state.kind == platform::FileKind::other) {
        write_directly(target, parts, write);
        return;
    }
    const bool replacing = found.state.kind == platform::FileKind::regular;

    // The temporary file and the rename go by name within the folder held open.
    platform::Folder folder(found.destination.parent_path());
    std::error_code error = folder.error();
    const fs::path name = found.destination.filename();
    fs::path temporary;
    bool named = false;
    FileHandle file;
    for (int attempt = 0; attempt < 16 && !file && !folder.error(); ++attempt) {
        temporary = temporary_name();
        file.reset(folder.create_hidden_file(temporary, named, error));
        if (!file && error != std::errc::file_exists) break;
    }
    if (!file) {
        if (replacing) {
            write_in_place(target, found.destination, parts, write);
            return;
        }
        fail_writing(target, no_new_file_cause(system_cause(error)));
    }

    auto abandon = [&](const std::error_code& cause) {
        file.reset();
        if (named) folder.remove_file(temporary);
        fail_writing(target, system_cause(cause));
    };
    if (std::error_code failed = write_parts(file.get(), parts, write)) abandon(failed);
    platform::take_over_metadata(file.get(), replacing ? found.destination : fs::path());
    if (std::error_code failed = platform::flush_to_disk(file.get())) abandon(failed);
    // A file made without a name gets one only now that it is whole.
    for (int attempt = 0; attempt < 16 && !named; ++attempt) {
        if (attempt > 0) temporary = temporary_name();
        error = folder.name_file(file.get(), temporary);
        named = !error;
        if (error && error != std::errc::file_exists) break;
    }
    if (!named) abandon(error);
    if (std::fclose(file.release()) != 0) abandon(last_c_library_error());
    if (std::error_code failed = folder.rename_over(temporary, name)) abandon(failed);
    folder.flush();
}

void overwrite_in_place(const fs::path& target, Parts parts, const WriteStep& write) {
    std::error_code error;
    const fs::path destination = platform::final_target(target, error);
    if (error) fail_writing(target, system_cause(error));
    write_in_place(target, destination, parts, write);
}

void write_standard_output(Parts parts) {
    std::FILE* out = platform::standard_output();
    const std::error_code error = platform::with_broken_pipe_as_error([&] {
        std::error_code failed = write_parts(out, parts, write_bytes);
        if (!failed && std::fflush(out) != 0) failed = last_c_library_error();
        return failed;
    });
    if (error) throw standard_output_failure(system_cause(error));
}

}  // namespace veskaro
