#include "icon/safe_write.h"

#include <algorithm>
#include <random>
#include <string>

#include "icon/file_streams.h"
#include "icon/memory_failure.h"
#include "icon/messages.h"
#include "icon/platform/platform.h"

namespace veskaro {
namespace fs = std::filesystem;

namespace {

using Parts = std::span<const std::span<const std::uint8_t>>;

[[noreturn]] void fail_writing(const fs::path& path, const Cause& cause) {
    throw writing_failure(path, cause);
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

// A refusal of the check before writing. The system's own errors here, and a name Windows keeps,
// say that the target cannot be written, not that writing failed.
IconError not_writable(const fs::path& target, Cause cause) {
    if (cause.kind == IconError::Kind::other) cause.kind = IconError::Kind::output_not_writable;
    return writing_failure(target, cause);
}

// Looks at `target` into `found`, and returns the refusal, naming it, of what can be known to
// fail before anything is written (see check_target_writable).
std::optional<IconError> inspect_target(const fs::path& target, Target& found) {
    // Written to, such a name on Windows reaches a device and makes no file.
    if (platform::is_reserved_name(target)) return not_writable(target, reserved_name_cause());
    // What the target is, as the system sees it through every link (also /dev/stdout's).
    std::error_code error;
    found = {platform::file_state(target, error), {}};
    const platform::FileState& state = found.state;
    if (error) return not_writable(target, system_cause(error));
    if (state.kind == platform::FileKind::folder) {
        return not_writable(target, target_is_folder_cause());
    }
    if (state.kind == platform::FileKind::other) return std::nullopt;
    // As cp does: writing through a link to nothing would create a file somewhere else.
    if (state.link_to_nothing) return not_writable(target, link_to_nothing_cause());

    // The name to replace: the file the links lead to.
    found.destination = platform::final_target(target, error);
    if (error) return not_writable(target, system_cause(error));
    if (state.kind == platform::FileKind::missing) {
        const fs::path folder = found.destination.parent_path();
        if (std::optional<IconError> refusal = check_output_folder(folder)) return refusal;
        if (std::error_code refused = platform::check_folder_writable(folder)) {
            return not_writable(target, no_new_file_cause(system_cause(refused)));
        }
    } else {
        // An existing file may still be written in place where its folder takes no new file.
        if (state.read_only) return not_writable(target, read_only_cause());
        if (std::error_code refused = platform::check_writable(found.destination)) {
            return not_writable(target, system_cause(refused));
        }
    }
    return std::nullopt;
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
    std::optional<Cause> cause;
    Bytes old_content;
    if (FileHandle old_file{platform::open_for_reading(destination, error)}) {
        std::error_code unknown_size;
        const std::uint64_t size = platform::file_state(destination, unknown_size).size;
        old_content = on_memory_failure([&] { return read_to_end(old_file.get(), size, cause); },
                                        [&](const Cause& memory) {
                                            return writing_failure(
                                                target, old_content_unreadable_cause(memory));
                                        });
    } else {
        cause = system_cause(error);
    }
    if (cause) fail_writing(target, old_content_unreadable_cause(*cause));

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

std::error_code write_bytes(std::FILE* file, std::span<const std::uint8_t> bytes) {
    if (std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size()) return {};
    return last_c_library_error();
}

std::optional<IconError> check_target_writable(const fs::path& target) {
    Target found;
    return inspect_target(target, found);
}

std::optional<IconError> check_output_folder(const fs::path& folder) {
    std::error_code error;
    const platform::FileState state =
        platform::file_state(folder.empty() ? fs::path(".") : folder, error);
    if (error) return output_folder_failure(folder, system_cause(error));
    if (state.kind == platform::FileKind::missing) {
        return output_folder_failure(folder, missing_folder_cause());
    }
    if (state.kind != platform::FileKind::folder) {
        return output_folder_failure(folder, file_not_folder_cause());
    }
    return std::nullopt;
}

void replace_file(const fs::path& target, Parts parts, const WriteStep& write) {
    Target found;
    if (std::optional<IconError> refusal = inspect_target(target, found)) throw *refusal;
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
