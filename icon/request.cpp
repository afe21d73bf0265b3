#include "icon/request.h"

#include <algorithm>
#include <string>

#include "icon/messages.h"
#include "icon/naming.h"
#include "icon/picture_input.h"
#include "icon/platform/platform.h"
#include "icon/safe_write.h"
#include "icon/size_sets.h"
#include "icon/sources/formats.h"

namespace veskaro {
namespace {

using Kind = IconError::Kind;

enum class FileStart { not_a_file, empty, unreadable, icon, other };

// What begins at `path`, looked into only when it is a non-empty regular file: a FIFO would hold
// the job until a writer came.
FileStart file_start(const std::filesystem::path& path, std::optional<Bytes>* start = nullptr) {
    if (is_standard_stream(path)) return FileStart::not_a_file;
    std::error_code error;
    const platform::FileState state = platform::file_state(path, error);
    if (error || state.kind != platform::FileKind::regular) return FileStart::not_a_file;
    if (state.size == 0) return FileStart::empty;
    std::optional<Bytes> first = read_file_start(path, signature_bytes);
    if (!first) return FileStart::unreadable;
    const bool icon = format_of(*first) == "ICO";
    if (start) *start = std::move(first);
    return icon ? FileStart::icon : FileStart::other;
}

std::optional<IconError> check_hand_drawn_sizes(const IconJob& job) {
    for (auto drawn = job.hand_drawn.begin(); drawn != job.hand_drawn.end(); ++drawn) {
        if (std::find(job.sizes.begin(), job.sizes.end(), drawn->size) == job.sizes.end()) {
            return hand_drawn_size_not_made(drawn->picture, drawn->size, job.sizes);
        }
        const auto earlier = std::find_if(job.hand_drawn.begin(), drawn, [&](const auto& other) {
            return other.size == drawn->size;
        });
        if (earlier != drawn)
            return hand_drawn_twice(drawn->size, earlier->picture, drawn->picture);
    }
    return std::nullopt;
}

// The failure that says the source cannot be read at all, when its first bytes tell a format
// this program does not read; none for a format it reads, or none it recognises.
std::optional<IconError> unreadable_format(const std::filesystem::path& source) {
    std::optional<Bytes> start;
    if (file_start(source, &start) != FileStart::other || format_of(*start).empty()) {
        return std::nullopt;
    }
    if (std::optional<Cause> cause = unreadable_format_cause(*start)) {
        return reading_failure(path_to_utf8(source), *cause);
    }
    return std::nullopt;
}

// Writing the icon must never destroy a picture it is made from: not under its own name, not
// through a link to it, not when a standard stream is redirected to it; except an old icon
// remade in its place when the job says so, which has been read whole before anything is written.
std::optional<IconError> refuse_a_source_as_output(const IconJob& job) {
    for (const HandDrawnSize& drawn : job.hand_drawn) {
        if (writes_over_source(drawn.picture, job.output)) {
            return output_is_source(drawn.picture, job.output, Kind::output_is_a_source);
        }
    }
    if (!writes_over_source(job.source, job.output)) return std::nullopt;
    if (is_icon_file(job.source)) {
        if (job.may_replace_source_icon) return std::nullopt;
        return output_is_source(job.source, job.output, Kind::output_is_the_source_icon);
    }
    // A picture this program cannot read at all (an icon given to be converted, above all) is
    // told so first: another output name alone would not help it.
    if (std::optional<IconError> unreadable = unreadable_format(job.source)) {
        return unreadable_source_as_output(*unreadable);
    }
    return output_is_source(job.source, job.output, Kind::output_is_a_source);
}

}  // namespace

bool writes_over_source(const std::filesystem::path& source, const std::filesystem::path& output) {
    const auto identity = [](const std::filesystem::path& path, platform::StandardStream stream) {
        return is_standard_stream(path) ? platform::standard_stream_identity(stream)
                                        : platform::file_identity(path);
    };
    const auto source_file = identity(source, platform::StandardStream::input);
    return source_file && source_file == identity(output, platform::StandardStream::output);
}

bool would_replace_non_icon(const std::filesystem::path& output) {
    // A state the system cannot tell fails the write itself, with its own message.
    const FileStart start = file_start(output);
    return start == FileStart::unreadable || start == FileStart::other;
}

bool is_icon_file(const std::filesystem::path& path) { return file_start(path) == FileStart::icon; }

std::optional<IconError> check_icon_job(const IconJob& job) {
    if (std::optional<IconError> refusal = check_icon_sizes(job.sizes)) return refusal;
    if (std::optional<IconError> refusal = check_hand_drawn_sizes(job)) return refusal;
    if (std::optional<IconError> refusal = refuse_a_source_as_output(job)) return refusal;
    if (!is_standard_stream(job.output)) {
        if (std::optional<IconError> refusal = check_target_writable(job.output)) return refusal;
    }
    if (!job.may_replace_non_icon && would_replace_non_icon(job.output)) {
        return output_not_an_icon(job.output);
    }
    return std::nullopt;
}

std::optional<IconError> check_icon_set(const IconSetJob& set) {
    if (std::optional<IconError> refusal = check_icon_sizes(set.sizes)) return refusal;
    return check_output_folder(set.output_folder);
}

std::filesystem::path icon_output_for(const std::filesystem::path& picture,
                                      const std::filesystem::path& folder) {
    return folder / path_from_utf8(file_stem(path_to_utf8(picture.filename())) + ".ico");
}

std::filesystem::path icon_output_typed(const std::filesystem::path& folder,
                                        std::string_view typed_name) {
    return folder / path_from_utf8(icon_file_name(typed_name));
}

}  // namespace veskaro
