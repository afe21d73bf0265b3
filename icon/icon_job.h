// One icon from one picture, the whole job: what the command line and the window both run.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "icon/icon_types.h"
#include "icon/image_preparation.h"
#include "icon/naming.h"

namespace veskaro {

// A picture drawn for one of a job's sizes, which takes the place of the main picture there.
struct HandDrawnSize {
    IconSize size;
    std::filesystem::path picture;
};

struct IconJob {
    std::filesystem::path source;  // the picture; standard_stream for standard input
    std::filesystem::path
        output;  // the icon file, used as given; standard_stream for standard output
    std::vector<IconSize> sizes{ICON_SIZES.begin(), ICON_SIZES.end()};
    EncodeOptions options{};
    // Pictures drawn for some of `sizes`, at most one for each (see encode_hand_drawn).
    std::vector<HandDrawnSize> hand_drawn{};
    // Whether an existing output that is not an icon file may be replaced; without it the job
    // refuses such an output (would_replace_non_icon, icon/request.h), so that asking first is the
    // caller's.
    bool may_replace_non_icon = false;
    // Whether the output may be the source itself when the source is an icon file (an old icon
    // remade in its place): it is read whole before anything is written, and replaced only once
    // the new icon is complete. Without it such an output is refused as any source is; asking
    // first is the caller's.
    bool may_replace_source_icon = false;
};

// What a job tells as it goes, each once and on the thread that runs it.
struct IconJobStages {
    // The picture's first rows have reached the resampler (a vector document: it is parsed).
    std::function<void()> decoded;
    // Every size is encoded; the icon is about to be written.
    std::function<void()> writing;
};

// Something the user should know of what the picture gave the icon, which was made all the same.
struct IconNote {
    enum class Kind {
        // The picture is not square and was stretched to the square sizes; a front end adds how
        // to keep its proportions (padding it).
        stretched,
        // Sizes larger than the picture were enlarged from it.
        enlarged,
        // A picture drawn for a size but larger than it was resampled to it.
        hand_drawn_resampled,
        // The images of some sizes have no visible pixel.
        invisible,
    };
    Kind kind = Kind::stretched;
    std::vector<IconSize> sizes;  // the sizes it is about, in the order of the job's sizes
    std::string text;             // the sentence for the user (icon/messages.h)
};

struct IconReport {
    std::uint64_t bytes_written = 0;
    // The pictures of the icon as PNG streams, one per size, in the order of the job's sizes: what
    // was written, except where the icon stores a size as BMP (the classic layout, and any entry
    // with no visible pixel), which is made from the same pixels.
    std::vector<Bytes> icon_data_pieces;
    // The sizes whose entries were kept, pixel for pixel, from the icon given as the picture, in
    // the order of the job's sizes.
    std::vector<IconSize> kept_sizes;
    // What the user should know of the result, in the order of Kind's values (the pictures drawn
    // for sizes in the order of the sizes); none for a square picture at least as large as the
    // largest size, without pictures drawn for sizes, that shows at every size.
    std::vector<IconNote> notes;
};

// Runs the job, top to bottom: refuses what check_icon_job refuses (icon/request.h); then reads
// the pictures drawn for sizes (encode_hand_drawn) and the picture, opens, renders and encodes it
// for the other sizes (encode_icon_images), asks check_icon_job once more and writes the icon
// (write_ico_file, or to standard output). Everything that is refused is refused before any
// picture is read. An output that exists is replaced only once the new icon is complete; on any
// failure it keeps its content. Throws IconError with the sentence for the user and its kind.
IconReport run_icon_job(const IconJob& job, const IconJobStages& stages = {});

}  // namespace veskaro
