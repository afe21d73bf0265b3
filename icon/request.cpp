#include "icon/request.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "icon/file_io.h"
#include "icon/messages.h"
#include "icon/naming.h"
#include "icon/platform/platform.h"
#include "icon/size_sets.h"
#include "icon/sources/formats.h"
#include "icon/sources/picture_source.h"

namespace veskaro {
namespace {

bool is_standard_stream(const std::filesystem::path& path) { return path == standard_stream; }

// The first bytes of a file are enough to tell the formats this program knows, every format it
// does not read included.
constexpr std::size_t sniffed_bytes = 64;

bool is_readable_format(std::string_view format) {
    const auto formats = readable_picture_formats();
    return std::any_of(formats.begin(), formats.end(),
                       [&](const PictureFormat& readable) { return readable.name == format; });
}

IconError of_kind(const IconError& error, IconError::Kind kind) {
    return IconError(error.what(), kind);
}

void check_hand_drawn_sizes(const IconJob& job) {
    for (auto drawn = job.hand_drawn.begin(); drawn != job.hand_drawn.end(); ++drawn) {
        if (std::find(job.sizes.begin(), job.sizes.end(), drawn->size) == job.sizes.end()) {
            throw std::invalid_argument("a picture drawn for a size the icon does not hold");
        }
        if (std::any_of(job.hand_drawn.begin(), drawn, [&](const HandDrawnSize& earlier) {
                return earlier.size == drawn->size;
            })) {
            throw std::invalid_argument("two pictures drawn for one size");
        }
    }
}

// Writing the icon must never destroy a picture it is made from: not under its own name, not
// through a link to it, not when a standard stream is redirected to it; except an old icon
// remade in its place when the job says so, which has been read whole before anything is written.
void refuse_a_source_as_output(const IconJob& job) {
    for (const HandDrawnSize& hand_drawn : job.hand_drawn) {
        try {
            ensure_output_is_not_source(hand_drawn.picture, job.output);
        } catch (const IconError& refusal) {
            throw of_kind(refusal, IconError::Kind::output_is_a_source);
        }
    }
    try {
        ensure_output_is_not_source(job.source, job.output);
    } catch (const IconError& refusal) {
        if (is_icon_file(job.source)) {
            if (job.may_replace_source_icon) return;
            throw of_kind(refusal, IconError::Kind::output_is_the_source_icon);
        }
        const IconError as_source = of_kind(refusal, IconError::Kind::output_is_a_source);
        // A picture this program cannot read at all (an icon given to be converted, above all)
        // is told so first: another output name alone would not help it.
        // Only a regular file is looked into: a FIFO would hold the job until a writer came.
        std::error_code error;
        if (is_standard_stream(job.source) ||
            platform::file_state(job.source, error).kind != platform::FileKind::regular) {
            throw as_source;
        }
        const std::optional<Bytes> start = read_file_start(job.source, sniffed_bytes);
        if (!start) throw as_source;
        const std::string_view format = format_of(*start);
        if (format.empty() || is_readable_format(format)) throw as_source;
        try {
            // Gives the reading failure that names the format, before any opener runs.
            open_picture(*start, path_to_utf8(job.source));
        } catch (const IconError& unreadable) {
            throw of_kind(unreadable_source_as_output(unreadable),
                          IconError::Kind::output_is_a_source);
        }
        throw as_source;
    }
}

void check_output_folder(const std::filesystem::path& folder) {
    std::error_code error;
    const platform::FileState state =
        platform::file_state(folder.empty() ? std::filesystem::path(".") : folder, error);
    if (error) throw output_folder_failure(folder, system_cause(error));
    if (state.kind == platform::FileKind::missing) {
        throw output_folder_failure(folder, missing_folder_cause());
    }
    if (state.kind != platform::FileKind::folder) {
        throw output_folder_failure(folder, file_not_folder_cause());
    }
}

}  // namespace

std::optional<IconError> check_icon_job(const IconJob& job) {
    try {
        check_icon_sizes(job.sizes);
        check_hand_drawn_sizes(job);
    } catch (const std::invalid_argument& mistake) {
        return IconError(mistake.what(), IconError::Kind::usage);
    }
    try {
        refuse_a_source_as_output(job);
        if (!is_standard_stream(job.output)) {
            try {
                check_target_writable(job.output);
            } catch (const IconError& refusal) {
                throw of_kind(refusal, IconError::Kind::output_not_writable);
            }
        }
        if (!job.may_replace_non_icon && would_replace_non_icon(job.output)) {
            return output_not_an_icon(job.output);
        }
    } catch (const IconError& refusal) {
        return refusal;
    }
    return std::nullopt;
}

std::optional<IconError> check_icon_set(const IconSetJob& set) {
    try {
        check_icon_sizes(set.sizes);
    } catch (const std::invalid_argument& mistake) {
        return IconError(mistake.what(), IconError::Kind::usage);
    }
    try {
        check_output_folder(set.output_folder);
    } catch (const IconError& refusal) {
        return of_kind(refusal, IconError::Kind::output_not_writable);
    }
    return std::nullopt;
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
