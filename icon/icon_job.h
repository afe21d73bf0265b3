// One icon from one picture, the whole job: what the command line and the window both run.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>
#include <vector>

#include "icon/icon_types.h"
#include "icon/image_preparation.h"

namespace veskaro {

// The name that stands for standard input as a job's source and standard output as its output.
inline constexpr std::string_view standard_stream = "-";

struct IconJob {
    std::filesystem::path source;  // the picture; standard_stream for standard input
    std::filesystem::path
        output;  // the icon file, used as given; standard_stream for standard output
    std::vector<IconSize> sizes{ICON_SIZES.begin(), ICON_SIZES.end()};
    EncodeOptions options{};
};

// What a job tells as it goes, each once and on the thread that runs it.
struct IconJobStages {
    // The picture's first rows have reached the resampler (a vector document: it is parsed).
    std::function<void()> decoded;
    // Every size is encoded; the icon is about to be written.
    std::function<void()> writing;
};

struct IconReport {
    std::uint64_t bytes_written = 0;
    std::vector<Bytes> streams;  // the PNG streams written, in the order of the job's sizes
};

// Runs the job, top to bottom: refuses an output that is the source, reads the picture, opens,
// renders and encodes it (encode_icon_images), checks the output once more and writes the icon
// (write_ico_file, or to standard output). An output that exists is replaced only once the new
// icon is complete; on any failure it keeps its content. Throws IconError with the sentence for
// the user.
IconReport run_icon_job(const IconJob& job, const IconJobStages& stages = {});

}  // namespace veskaro
