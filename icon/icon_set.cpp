#include "icon/icon_set.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <limits>
#include <map>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "icon/memory_failure.h"
#include "icon/messages.h"
#include "icon/naming.h"
#include "icon/platform/platform.h"
#include "icon/request.h"
#include "icon/run_on_threads.h"
#include "icon/size_sets.h"
#include "icon/sources/memory_need.h"

namespace veskaro {
namespace fs = std::filesystem;

namespace {

// Which pictures of a set must not be made because their icon would overwrite the work of
// another picture of the set: an icon file that is another picture of the set (a link to it, a
// hard link), or the file that an earlier picture's icon goes to, by its name as the file system
// compares names or, where it exists, by the file its links lead to. The earlier picture is
// made; the refusal names the later picture, its icon and the earlier one.
std::vector<std::optional<IconError>> refusals_within_the_set(
    const std::vector<IconSetOutcome>& outcomes) {
    std::vector<std::optional<IconError>> refused(outcomes.size());
    std::map<platform::FileIdentity, std::size_t> picture_with_identity;
    for (std::size_t k = outcomes.size(); k-- > 0;) {
        if (const auto identity = platform::file_identity(outcomes[k].picture)) {
            picture_with_identity[*identity] = k;
        }
    }
    std::unordered_map<std::string, std::size_t> first_with_name;
    std::map<platform::FileIdentity, std::size_t> first_with_identity;
    for (std::size_t k = 0; k < outcomes.size(); ++k) {
        const IconSetOutcome& outcome = outcomes[k];
        const auto refuse = [&](const Cause& cause) {
            refused[k] = set_picture_failure(outcome.picture, outcome.output, cause);
        };
        const auto [named, new_name] =
            first_with_name.emplace(platform::file_name_key(outcome.output.filename()), k);
        if (!new_name) {
            refuse(same_output_in_set_cause(outcomes[named->second].picture));
            continue;
        }
        const std::optional<platform::FileIdentity> identity =
            platform::file_identity(outcome.output);
        if (!identity) continue;
        // A picture's own source as its output is refused by the job itself, in its own words.
        const auto picture = picture_with_identity.find(*identity);
        if (picture != picture_with_identity.end() && picture->second != k) {
            refuse(output_is_picture_of_set_cause(outcomes[picture->second].picture));
            continue;
        }
        const auto [earlier, new_identity] = first_with_identity.emplace(*identity, k);
        if (!new_identity) {
            refuse(output_of_another_in_set_cause(outcomes[earlier->second].picture,
                                                  outcomes[earlier->second].output));
        }
    }
    return refused;
}

// What the job of `picture` with `threads` threads is expected to need, from its header.
std::uint64_t predicted_need(const fs::path& picture, unsigned threads) {
    try {
        // Only a regular file is looked into: a FIFO would hold the set until a writer came.
        std::error_code error;
        const platform::FileState state = platform::file_state(picture, error);
        if (error || state.kind != platform::FileKind::regular) return least_memory_need();
        const std::optional<Bytes> start = read_file_start(picture, memory_need_header_bytes);
        return start ? memory_need(*start, state.size, threads) : least_memory_need();
    } catch (const std::bad_alloc&) {
        return least_memory_need();  // the job itself will say that memory ran out
    }
}

// The memory that the pictures being made hold between them, as they were expected to need it,
// and the one picture that is to start next: it starts once its need fits beside theirs, or once
// none is left beside it.
class MemoryBudget {
  public:
    explicit MemoryBudget(std::uint64_t budget) : budget_(budget) {}

    // The place of the next picture and the memory it takes, waiting as long as it does not fit;
    // none once every picture has been taken or `stop` is requested. `need` tells a picture's need
    // by its place, and is called here, for each picture once, while the others wait.
    std::optional<std::pair<std::size_t, std::uint64_t>> take(
        std::size_t count, const std::function<std::uint64_t(std::size_t)>& need,
        const std::stop_token& stop) {
        std::unique_lock lock(mutex_);
        for (;;) {
            // A worker that waits here is woken when a picture ends, and then sees a stop that
            // was requested meanwhile.
            if (next_ >= count || stop.stop_requested()) return std::nullopt;
            if (!next_need_) next_need_ = need(next_);
            if (running_ == 0 || in_use_ + *next_need_ <= budget_) break;
            changed_.wait(lock);
        }
        const std::pair taken{next_++, *next_need_};
        next_need_.reset();
        in_use_ += taken.second;
        ++running_;
        return taken;
    }

    // Gives back what a picture took, once it has ended.
    void give_back(std::uint64_t taken) {
        {
            const std::lock_guard lock(mutex_);
            in_use_ -= taken;
            --running_;
        }
        changed_.notify_all();
    }

  private:
    const std::uint64_t budget_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t next_ = 0;
    std::optional<std::uint64_t> next_need_;
    std::uint64_t in_use_ = 0;
    std::size_t running_ = 0;
};

// Makes one picture's icon into `outcome`.
void make_icon(const IconSetJob& set, const EncodeOptions& options, IconSetOutcome& outcome) {
    const std::string name = path_to_utf8(outcome.picture);
    try {
        outcome.report = on_memory_failure(
            [&] {
                IconJob job{outcome.picture, outcome.output, set.sizes, options};
                job.may_replace_non_icon = set.may_replace_non_icon;
                return run_icon_job(job);
            },
            [&](const Cause& cause) { return reading_failure(name, cause); });
        outcome.state = IconSetOutcome::State::made;
    } catch (const IconError& failure) {
        outcome.failure = failure;
        outcome.state = IconSetOutcome::State::failed;
    } catch (const std::system_error& failure) {
        // A thread or a file the system could not give: its cause in words, naming the picture.
        outcome.failure = reading_failure(name, system_cause(failure.code()));
        outcome.state = IconSetOutcome::State::failed;
    } catch (const std::bad_alloc&) {
        outcome.failure = reading_failure(name, out_of_memory_cause());
        outcome.state = IconSetOutcome::State::failed;
    } catch (const std::exception& failure) {
        outcome.failure = reading_failure(name, {IconError::Kind::other, failure.what()});
        outcome.state = IconSetOutcome::State::failed;
    }
}

}  // namespace

std::vector<IconSetOutcome> run_icon_set(const IconSetJob& job, const IconSetEvents& events,
                                         std::stop_token stop) {
    if (std::optional<IconError> refusal = check_icon_set(job)) throw *refusal;

    std::vector<IconSetOutcome> outcomes(job.pictures.size());
    for (std::size_t k = 0; k < outcomes.size(); ++k) {
        outcomes[k].picture = job.pictures[k];
        outcomes[k].output = icon_output_for(outcomes[k].picture, job.output_folder);
    }
    std::vector<std::optional<IconError>> refused = refusals_within_the_set(outcomes);

    // Each picture at once gets its share of the cores, so that together they ask for no more
    // threads than there are cores.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    // Each picture at once holds a few files open (its source, the icon's temporary file and
    // folder, and for an SVG the helper's channel and pipes), so the open-file limit bounds how
    // many run at once too, leaving room for the program's own.
    std::size_t at_once = std::min<std::size_t>(
        job.pictures_at_once != 0 ? job.pictures_at_once : cores, outcomes.size());
    if (const std::optional<std::uint64_t> files = platform::open_file_limit()) {
        constexpr std::uint64_t files_per_picture = 8, files_kept_free = 32;
        const std::uint64_t room =
            *files > files_kept_free ? (*files - files_kept_free) / files_per_picture : 1;
        at_once = std::max<std::size_t>(1, std::min<std::uint64_t>(at_once, room));
    }
    // No more pictures at once than the least a picture needs fits into the budget: a worker
    // that could never start one would hold its stack for nothing.
    const std::uint64_t budget =
        job.memory_budget != 0
            ? job.memory_budget
            : platform::memory_room().value_or(std::numeric_limits<std::uint64_t>::max());
    at_once =
        std::max<std::size_t>(1, std::min<std::uint64_t>(at_once, budget / least_memory_need()));
    const unsigned threads =
        job.options.threads != 0
            ? job.options.threads
            : std::max(1u, cores / static_cast<unsigned>(std::max<std::size_t>(at_once, 1)));

    // Each thread that allocates would otherwise get an allocator arena of its own, up to eight
    // per core, which keeps the address space it grew to when its picture ends: the threads that
    // work at once share as many as they are, so that what pictures made before leave behind
    // stays within what the budget counted for their threads.
    platform::limit_allocator_arenas(static_cast<unsigned>(
        std::min<std::uint64_t>(std::uint64_t{at_once} * threads, 8 * cores)));
    const auto need = [&](std::size_t k) -> std::uint64_t {
        if (refused[k]) return 0;
        return job.memory_need ? job.memory_need(job.pictures[k], threads)
                               : predicted_need(job.pictures[k], threads);
    };
    // The pictures share the resampler's weights: a set's pictures often have the same sides.
    EncodeOptions options = job.options;
    options.threads = threads;
    if (!options.weights) options.weights = make_weight_cache();
    MemoryBudget memory(budget);
    // Each worker makes the next picture that fits until none is left; where the system has no
    // thread to spare, fewer workers do the same. Once stopped, the pictures not yet started stay
    // so.
    run_on_threads(at_once, static_cast<unsigned>(at_once), [&](std::size_t) {
        while (const auto taken = memory.take(outcomes.size(), need, stop)) {
            const auto [k, held] = *taken;
            struct GivenBack {
                MemoryBudget& memory;
                std::uint64_t held;
                ~GivenBack() { memory.give_back(held); }
            } given_back{memory, held};
            IconSetOutcome& outcome = outcomes[k];
            if (events.started) events.started(k);
            if (refused[k]) {
                outcome.failure = std::move(refused[k]);
                outcome.state = IconSetOutcome::State::failed;
            } else {
                make_icon(job, options, outcome);
            }
            if (events.finished) events.finished(k, outcome);
            outcome.report.icon_data_pieces = {};
        }
    });
    return outcomes;
}

}  // namespace veskaro
