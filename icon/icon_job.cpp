#include "icon/icon_job.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <string>

#include "icon/ico_writer.h"
#include "icon/messages.h"
#include "icon/platform/platform.h"
#include "icon/png_encoder.h"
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
// through a link to it, not when a standard stream is redirected to it; except an old icon
// remade in its place when the job says so, which has been read whole before anything is written.
void refuse_a_source_as_output(const IconJob& job) {
    for (const HandDrawnSize& hand_drawn : job.hand_drawn) {
        ensure_output_is_not_source(hand_drawn.picture, job.output);
    }
    try {
        ensure_output_is_not_source(job.source, job.output);
    } catch (const IconError& refusal) {
        if (job.may_replace_source_icon && is_icon_file(job.source)) return;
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

// The entries as the file stores them, from the PNG stream of each size. The classic layout
// stores the sizes below 256 as BMP. An entry with no visible pixel (`invisible`, by position) is
// a BMP in either layout: Windows takes a 32-bit picture whose alpha is 0 everywhere, a PNG
// stream's included, as one with no alpha, and would show it as a black square; a BMP's mask
// keeps it transparent. Only the entries that become BMP are decoded again.
std::vector<Bytes> stored_entries(std::span<const IconSize> sizes, std::vector<Bytes> png_streams,
                                  const std::vector<bool>& invisible, IconLayout layout) {
    for (std::size_t k = 0; k < sizes.size(); ++k) {
        const bool classic_bitmap =
            layout == IconLayout::classic && sizes[k].width < 256 && sizes[k].height < 256;
        if (classic_bitmap || invisible[k]) {
            png_streams[k] = icon_bmp_entry(decode_picture(png_streams[k], "PNG"));
        }
    }
    return png_streams;
}

// The entries the icon that `input` reads holds at the sizes still to be made, kept as they are:
// each is moved out of `sizes` and `positions` into the report.
void keep_icon_entries(PictureInput& input, const EncodeOptions& options,
                       std::vector<IconSize>& sizes, std::vector<std::size_t>& positions,
                       IconReport& report, std::vector<bool>& invisible) {
    if (options.resample_all || format_of(input.view(0, sniffed_bytes)) != "ICO") return;
    std::vector<RgbaImage> entries = icon_entries_at(input, sizes);
    std::vector<RgbaImage> kept;
    std::vector<std::size_t> kept_positions;
    std::size_t left = 0;
    for (std::size_t k = 0; k < sizes.size(); ++k) {
        if (entries[k].width == 0) {
            sizes[left] = sizes[k];
            positions[left++] = positions[k];
            continue;
        }
        invisible[positions[k]] = !has_visible_pixel(entries[k]);
        kept.push_back(std::move(entries[k]));
        kept_positions.push_back(positions[k]);
    }
    sizes.resize(left);
    positions.resize(left);
    std::vector<Bytes> streams = encode_pngs(kept, options.threads);
    for (std::size_t k = 0; k < streams.size(); ++k) {
        report.icon_data_pieces[kept_positions[k]] = std::move(streams[k]);
    }
    // The positions ascend, so the sizes come in the job's order.
    for (const RgbaImage& image : kept) report.kept_sizes.push_back({image.width, image.height});
}

// The report's notes, in the order IconReport gives.
std::vector<IconNote> notes_on(const IconJob& job, std::span<const IconSize> resampled_sizes,
                               const IconImages& images, std::vector<IconNote> hand_drawn_notes,
                               const std::vector<bool>& invisible) {
    std::vector<IconNote> notes;
    if (images.stretched) {
        notes.push_back({IconNote::Kind::stretched,
                         {resampled_sizes.begin(), resampled_sizes.end()},
                         stretched_note(images.picture_width, images.picture_height)});
    }
    if (!images.enlarged.empty()) {
        notes.push_back(
            {IconNote::Kind::enlarged, images.enlarged,
             enlarged_note(images.picture_width, images.picture_height, images.enlarged)});
    }
    std::move(hand_drawn_notes.begin(), hand_drawn_notes.end(), std::back_inserter(notes));
    std::vector<IconSize> unseen;
    for (std::size_t k = 0; k < job.sizes.size(); ++k) {
        if (invisible[k]) unseen.push_back(job.sizes[k]);
    }
    if (!unseen.empty()) {
        notes.push_back({IconNote::Kind::invisible, unseen, invisible_note(unseen)});
    }
    return notes;
}

}  // namespace

namespace {

enum class FileStart { not_a_file, empty, unreadable, icon, other };

// What begins at `path`, looked into only when it is a non-empty regular file.
FileStart file_start(const std::filesystem::path& path) {
    if (is_standard_stream(path)) return FileStart::not_a_file;
    std::error_code error;
    const platform::FileState state = platform::file_state(path, error);
    if (error || state.kind != platform::FileKind::regular) return FileStart::not_a_file;
    if (state.size == 0) return FileStart::empty;
    const std::optional<Bytes> start = read_file_start(path, sniffed_bytes);
    if (!start) return FileStart::unreadable;
    return format_of(*start) == "ICO" ? FileStart::icon : FileStart::other;
}

}  // namespace

bool would_replace_non_icon(const std::filesystem::path& output) {
    // A state the system cannot tell fails the write itself, with its own message.
    const FileStart start = file_start(output);
    return start == FileStart::unreadable || start == FileStart::other;
}

bool is_icon_file(const std::filesystem::path& path) { return file_start(path) == FileStart::icon; }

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
    std::vector<IconNote> hand_drawn_notes;
    std::vector<bool> invisible(job.sizes.size());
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
        invisible[k] = image.invisible;
        if (!image.note.empty()) {
            hand_drawn_notes.push_back(
                {IconNote::Kind::hand_drawn_resampled, {job.sizes[k]}, std::move(image.note)});
        }
    }

    // Open, read as the reader asks, render (stream or draw) and encode the picture. The input
    // is closed before the icon is written, which may replace the very file it read.
    IconImages resampled;
    {
        const bool from_input = is_standard_stream(job.source);
        PictureInput input = from_input ? PictureInput::standard_input() : PictureInput(job.source);
        const std::filesystem::path file = from_input ? std::filesystem::path() : job.source;
        keep_icon_entries(input, job.options, resampled_sizes, resampled_positions, report,
                          invisible);
        if (!resampled_sizes.empty() || report.kept_sizes.empty()) {
            resampled = make_icon_images(input, file, resampled_sizes, stages.decoded, job.options);
        } else if (stages.decoded) {
            stages.decoded();  // every size is an entry of the icon given
        }
    }
    for (std::size_t k = 0; k < resampled_positions.size(); ++k) {
        const std::size_t position = resampled_positions[k];
        report.icon_data_pieces[position] = std::move(resampled.png_streams[k]);
        invisible[position] = std::find(resampled.invisible.begin(), resampled.invisible.end(),
                                        job.sizes[position]) != resampled.invisible.end();
    }
    report.notes =
        notes_on(job, resampled_sizes, resampled, std::move(hand_drawn_notes), invisible);

    const std::vector<Bytes> stored =
        stored_entries(job.sizes, report.icon_data_pieces, invisible, job.options.layout);

    // Check again, since the names may have changed hands meanwhile, and write.
    if (stages.writing) stages.writing();
    refuse_a_source_as_output(job);
    refuse_a_non_icon_output(job);
    report.bytes_written = is_standard_stream(job.output)
                               ? write_ico_to_standard_output(job.sizes, stored)
                               : write_ico_file(job.output, job.sizes, stored);
    return report;
}

}  // namespace veskaro
