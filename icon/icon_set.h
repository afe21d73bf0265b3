// Many pictures, one icon each, made side by side: what the command line's --output-dir and the
// window's sets of pictures both run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "icon/icon_job.h"

namespace veskaro {

struct IconSetJob {
    // The pictures, each made into output_folder / NAME.ico, NAME being its file name less its
    // suffix (icon_output_for). Standard input is not one of them.
    std::vector<std::filesystem::path> pictures;
    std::filesystem::path output_folder;
    std::vector<IconSize> sizes{ICON_SIZES.begin(), ICON_SIZES.end()};
    // For every picture; `threads`, when 0, becomes each picture's share of the cores.
    EncodeOptions options{};
    bool may_replace_non_icon = false;  // as IconJob's, for every picture
    // How many pictures are made at once at most; 0 for one per core.
    unsigned pictures_at_once = 0;
    // The memory the pictures made at once may need together, in bytes; 0 for what the system
    // leaves this process when the set starts (platform::memory_room), or no bound where the
    // system tells nothing.
    std::uint64_t memory_budget = 0;
    // What the job of a picture (a path of `pictures`) with `threads` threads will need; empty
    // for memory_need's estimate from the picture's header. A picture whose file cannot be read
    // needs the least, since its job fails at once.
    std::function<std::uint64_t(const std::filesystem::path& picture, unsigned threads)>
        memory_need{};
};

// What became of one picture of a set.
struct IconSetOutcome {
    enum class State { not_started, made, failed };
    State state = State::not_started;
    std::filesystem::path picture;
    std::filesystem::path output;
    // When made; its icon_data_pieces only while `finished` runs, so that a set of any number
    // of pictures holds the PNG streams of those being made alone.
    IconReport report{};
    std::optional<IconError> failure{};  // when failed: what() is the sentence for the user
};

// What a set tells as it goes. Both are called on the thread that makes the picture, one of the
// set's workers, so several may run at once; `picture` is the picture's place in
// IconSetJob::pictures. Neither may throw.
struct IconSetEvents {
    std::function<void(std::size_t picture)> started;
    std::function<void(std::size_t picture, const IconSetOutcome& outcome)> finished;
};

// Makes an icon of every picture with run_icon_job, as many at once as pictures_at_once says and
// memory allows, each keeping its share of the cores busy (so the machine is never asked for more
// threads than it has cores), and returns the outcomes in the order of the pictures. Pictures
// start in their order: each once what it is expected to need (IconSetJob::memory_need) fits in
// what the memory budget leaves beside those being made, and one that fits only alone once the
// others have ended, then alone, with all the memory there is, as a single job would have it
// (never refused for the budget alone). Where the system has fewer threads to give than asked,
// fewer pictures are made at once. The bytes of each icon
// do not depend on how many run at once. A picture that fails does not stop the others; each
// icon is written whole or not at all, as run_icon_job writes it. Once `stop` is requested, no
// further picture is started: those already started are finished, the rest stay not_started.
// No picture overwrites another's work: two pictures that would make the same icon file (the
// same name as the file system compares names, platform::file_name_key, or an icon file that is
// a link to another's) never overwrite each other, the earlier of them in `pictures` being made
// and the later failing; and an icon file that leads to another picture of the set is never
// written. The failure names the picture, its icon file and the other picture. Throws what
// check_icon_set refuses (icon/request.h), before any picture is read.
std::vector<IconSetOutcome> run_icon_set(const IconSetJob& job, const IconSetEvents& events = {},
                                         std::stop_token stop = {});

}  // namespace veskaro
