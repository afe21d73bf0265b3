/*
 * Turns a list of pictures into icons on several threads, giving one outcome per picture at the
 * same index. Sizes and folder are checked first and name clashes are found on the calling thread;
 * only then do workers run, each job's exceptions being stored in its outcome. Workers share the
 * outcome and refusal vectors without a lock, because each touches only its own index and neither
 * vector is resized.
 */
#include "icon/icon_set.h"

#include <algorithm>
#include <exception>
#include <string>
#include <thread>
#include <unordered_map>

#include "icon/memory_failure.h"
#include "icon/messages.h"
#include "icon/naming.h"
#include "icon/platform/platform.h"
#include "icon/run_on_threads.h"
#include "icon/size_sets.h"

namespace veskaro {
namespace fs = std::filesystem;

namespace {

// The icon's file name as file systems that ignore case compare it.
std::string folded_name(const fs::path& output) {
    std::string name = path_to_utf8(output.filename());
    for (char& c : name) {
        // Only ASCII letters change; the bytes of other UTF-8 characters lie outside this range.
        // "Logo.ico" and "LOGO.ico" both give "logo.ico".
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return name;
}

void check_output_folder(const fs::path& folder) {
    std::error_code error;
    // An empty folder stands for the current one, as joining it with a file name leaves a plain
    // relative name.
    const platform::FileState state =
        platform::file_state(folder.empty() ? fs::path(".") : folder, error);
    if (error) throw output_folder_failure(folder, system_cause(error));
    if (state.kind == platform::FileKind::missing) {
        throw output_folder_failure(folder, missing_folder_cause());
    }
    if (state.kind != platform::FileKind::folder) {
        throw output_folder_failure(folder, file_not_folder_cause());
    }
}

// Makes one picture's icon into `outcome`.
void make_icon(const IconSetJob& set, unsigned threads, IconSetOutcome& outcome) {
    const std::string name = path_to_utf8(outcome.picture);
    try {
        outcome.report = on_memory_failure(
            [&] {
                IconJob job{outcome.picture, outcome.output, set.sizes, set.options};
                // Replaces the set's own thread count, which may be 0, with this picture's share.
                job.options.threads = threads;
                job.may_replace_non_icon = set.may_replace_non_icon;
                return run_icon_job(job);
            },
            [&](const std::string& cause) { return reading_failure(name, cause); });
        outcome.state = IconSetOutcome::State::made;
    } catch (const IconError& failure) {
        // Caught ahead of std::exception, its base, so that the error's kind is kept along with
        // its message.
        outcome.failure = failure;
        outcome.state = IconSetOutcome::State::failed;
    } catch (const std::exception& failure) {
        outcome.failure = IconError(failure.what());
        outcome.state = IconSetOutcome::State::failed;
    }
}

}  // namespace

fs::path icon_set_output(const fs::path& picture, const fs::path& output_folder) {
    return output_folder / path_from_utf8(file_stem(path_to_utf8(picture.filename())) + ".ico");
}

std::vector<IconSetOutcome> run_icon_set(const IconSetJob& job, const IconSetEvents& events,
                                         std::stop_token stop) {
    check_icon_sizes(job.sizes);
    check_output_folder(job.output_folder);

    std::vector<IconSetOutcome> outcomes(job.pictures.size());
    // Clashes are kept aside rather than put into the outcomes at once, so a refused picture still
    // goes through both events, and stays not_started if the stop comes first.
    std::vector<std::optional<IconError>> refused(outcomes.size());
    std::unordered_map<std::string, std::size_t> first_with_name;
    for (std::size_t k = 0; k < outcomes.size(); ++k) {
        IconSetOutcome& outcome = outcomes[k];
        outcome.picture = job.pictures[k];
        outcome.output = icon_set_output(outcome.picture, job.output_folder);
        // emplace leaves an existing entry alone, so a third picture of the same name is also
        // refused in favour of the first. File names suffice as keys because every output shares
        // one folder.
        const auto [first, is_first] = first_with_name.emplace(folded_name(outcome.output), k);
        if (!is_first) {
            refused[k] = writing_failure(outcome.output,
                                         same_output_in_set_cause(outcomes[first->second].picture));
        }
    }

    // Each picture at once gets its share of the cores, so that together they ask for no more
    // threads than there are cores.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    // Never more than there are pictures, so a short set gives each one more threads. An empty set
    // gives 0, hence the guard in the division below.
    const std::size_t at_once = std::min<std::size_t>(
        job.pictures_at_once != 0 ? job.pictures_at_once : cores, outcomes.size());
    // With 8 cores and 3 pictures at once, each gets 8 / 3 = 2 threads; with 8 at once, 1. A count
    // given in the options is used as it is, without dividing.
    const unsigned threads =
        job.options.threads != 0
            ? job.options.threads
            : std::max(1u, cores / static_cast<unsigned>(std::max<std::size_t>(at_once, 1)));

    // Once stopped, the pictures not yet started stay so.
    run_on_threads(outcomes.size(), static_cast<unsigned>(at_once), [&](std::size_t k) {
        // Looked at only before a picture starts, so a running job is never cut short.
        if (stop.stop_requested()) return;
        IconSetOutcome& outcome = outcomes[k];
        if (events.started) events.started(k);
        if (refused[k]) {
            outcome.failure = std::move(refused[k]);
            outcome.state = IconSetOutcome::State::failed;
        } else {
            make_icon(job, threads, outcome);
        }
        if (events.finished) events.finished(k, outcome);
        // Frees the PNG streams once the event has seen them; the byte count and notes stay in the
        // report.
        outcome.report.icon_data_pieces = {};
    });
    return outcomes;
}

}  // namespace veskaro
