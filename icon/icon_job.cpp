#include "icon/icon_job.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "icon/ico_writer.h"
#include "icon/messages.h"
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

// Writing the icon must never destroy a picture it is made from: not under its own name, not
// through a link to it, not when a standard stream is redirected to it.
void refuse_a_source_as_output(const IconJob& job) {
    for (const HandDrawnSize& hand_drawn : job.hand_drawn) {
        ensure_output_is_not_source(hand_drawn.picture, job.output);
    }
    try {
        ensure_output_is_not_source(job.source, job.output);
    } catch (const IconError& refusal) {
        // A picture this program cannot read at all (an icon given to be converted, above all)
        // is told so first: another output name alone would not help it.
        // Only a regular file is looked into: a FIFO would hold the job until a writer came.
        std::error_code error;
        if (is_standard_stream(job.source) ||
            platform::file_state(job.source, error).kind != platform::FileKind::regular) {
            throw;
        }
        const std::optional<Bytes> start = read_file_start(job.source, sniffed_bytes);
        if (!start) throw;
        const std::string_view format = format_of(*start);
        if (format.empty() || is_readable_format(format)) throw;
        try {
            // Gives the reading failure that names the format, before any opener runs.
            open_picture(*start, path_to_utf8(job.source));
        } catch (const IconError& unreadable) {
            throw unreadable_source_as_output(unreadable);
        }
        throw;
    }
}

void refuse_a_non_icon_output(const IconJob& job) {
    if (!job.may_replace_non_icon && would_replace_non_icon(job.output)) {
        throw output_not_an_icon(job.output);
    }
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

}  // namespace

bool would_replace_non_icon(const std::filesystem::path& output) {
    if (is_standard_stream(output)) return false;
    std::error_code error;
    const platform::FileState state = platform::file_state(output, error);
    // A state the system cannot tell fails the write itself, with its own message.
    if (error || state.kind != platform::FileKind::regular || state.size == 0) return false;
    const std::optional<Bytes> start = read_file_start(output, sniffed_bytes);
    return !start || format_of(*start) != "ICO";
}

IconReport run_icon_job(const IconJob& job, const IconJobStages& stages) {
    check_icon_sizes(job.sizes);
    check_hand_drawn_sizes(job);

    // Everything that can be refused is refused before any picture is read, so that the refusal
    // comes at once.
    refuse_a_source_as_output(job);
    if (!is_standard_stream(job.output)) check_target_writable(job.output);
    refuse_a_non_icon_output(job);

    // The pictures drawn for sizes first: they are small, and one that does not fit ends the job
    // before the main picture's work.
    IconReport report;
    report.icon_data_pieces.resize(job.sizes.size());
    std::vector<IconSize> resampled_sizes;
    std::vector<std::size_t> resampled_positions;
    for (std::size_t k = 0; k < job.sizes.size(); ++k) {
        const auto drawn =
            std::find_if(job.hand_drawn.begin(), job.hand_drawn.end(),
                         [&](const HandDrawnSize& hand) { return hand.size == job.sizes[k]; });
        if (drawn == job.hand_drawn.end()) {
            resampled_sizes.push_back(job.sizes[k]);
            resampled_positions.push_back(k);
            continue;
        }
        PictureInput input(drawn->picture);
        HandDrawnImage image = encode_hand_drawn(input, drawn->picture, job.sizes[k], job.options);
        report.icon_data_pieces[k] = std::move(image.png_stream);
        if (!image.note.empty()) report.notes.push_back(std::move(image.note));
    }

    // Open, read as the reader asks, render (stream or draw) and encode the picture.
    const bool from_input = is_standard_stream(job.source);
    PictureInput input = from_input ? PictureInput::standard_input() : PictureInput(job.source);
    const std::filesystem::path file = from_input ? std::filesystem::path() : job.source;
    std::vector<Bytes> resampled =
        encode_icon_images(input, file, resampled_sizes, stages.decoded, job.options);
    for (std::size_t k = 0; k < resampled.size(); ++k) {
        report.icon_data_pieces[resampled_positions[k]] = std::move(resampled[k]);
    }

    // Check again, since the names may have changed hands meanwhile, and write.
    if (stages.writing) stages.writing();
    refuse_a_source_as_output(job);
    refuse_a_non_icon_output(job);
    report.bytes_written = is_standard_stream(job.output)
                               ? write_ico_to_standard_output(job.sizes, report.icon_data_pieces)
                               : write_ico_file(job.output, job.sizes, report.icon_data_pieces);
    return report;
}

}  // namespace veskaro
