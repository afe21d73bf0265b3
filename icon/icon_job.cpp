#include "icon/icon_job.h"

#include <string>

#include "icon/file_io.h"
#include "icon/ico_writer.h"
#include "icon/messages.h"

namespace veskaro {
namespace {

bool is_standard_stream(const std::filesystem::path& path) { return path == standard_stream; }

// Writing the icon must never destroy the picture it is made from: not under its own name, not
// through a link to it, not when standard input reads it.
void refuse_the_source_as_output(const IconJob& job) {
    if (is_standard_stream(job.output)) return;
    if (is_standard_stream(job.source)) {
        ensure_output_is_not_standard_input(job.output);
    } else {
        ensure_output_is_not_source(job.source, job.output);
    }
}

}  // namespace

IconReport run_icon_job(const IconJob& job, const IconJobStages& stages) {
    const bool from_input = is_standard_stream(job.source);
    const std::string name = from_input ? standard_input_name() : path_to_utf8(job.source);

    // Refuse an output that is the source before any work, so the refusal comes at once.
    refuse_the_source_as_output(job);

    // Read.
    const Bytes picture = from_input ? read_standard_input() : read_whole_file(job.source);

    // Open, render (stream or draw) and encode.
    IconReport report;
    const std::filesystem::path file = from_input ? std::filesystem::path() : job.source;
    report.streams =
        encode_icon_images({picture, name, file}, job.sizes, stages.decoded, job.options);

    // Check again, since the names may have changed hands meanwhile, and write.
    if (stages.writing) stages.writing();
    refuse_the_source_as_output(job);
    report.bytes_written = is_standard_stream(job.output)
                               ? write_ico_to_standard_output(job.sizes, report.streams)
                               : write_ico_file(job.output, job.sizes, report.streams);
    return report;
}

}  // namespace veskaro
