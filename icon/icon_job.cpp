#include "icon/icon_job.h"

#include <algorithm>
#include <iterator>
#include <string>

#include "icon/ico_writer.h"
#include "icon/messages.h"
#include "icon/png_encoder.h"
#include "icon/request.h"
#include "icon/sources/formats.h"
#include "icon/sources/picture_source.h"

namespace veskaro {
namespace {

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
    if (options.resample_all || format_of(input.view(0, signature_bytes)) != "ICO") return;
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

IconReport run_icon_job(const IconJob& job, const IconJobStages& stages) {
    // Everything that can be refused is refused before any picture is read, so that the refusal
    // comes at once.
    if (std::optional<IconError> refusal = check_icon_job(job)) throw *refusal;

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
    if (std::optional<IconError> refusal = check_icon_job(job)) throw *refusal;
    report.bytes_written = is_standard_stream(job.output)
                               ? write_ico_to_standard_output(job.sizes, stored)
                               : write_ico_file(job.output, job.sizes, stored);
    return report;
}

}  // namespace veskaro
