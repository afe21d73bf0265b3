// A set of pictures made side by side: the bytes of one at a time, each picture's outcome, no
// two pictures on one file, and a stop that starts nothing more.
#include "icon/icon_set.h"
#include "icon/request.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <ostream>
#include <sstream>

#include "icon/size_sets.h"
#include "support/test_support.h"

namespace veskaro {
namespace {
namespace fs = std::filesystem;
using testing::read_file;
using testing::TemporaryFolder;

bool holds(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Counts direct entries only, subfolders included, without descending; a leftover temporary file
// would therefore raise the number.
std::ptrdiff_t file_count(const fs::path& folder) {
    return std::distance(fs::directory_iterator(folder), fs::directory_iterator());
}

// Pictures of different content and sizes, and one file that is no picture.
std::vector<fs::path> pictures_in(const TemporaryFolder& folder) {
    std::vector<fs::path> pictures;
    for (std::uint32_t k = 0; k < 5; ++k) {
        pictures.push_back(folder / ("图片 " + std::to_string(k) + ".png"));
        testing::write_file(pictures.back(), testing::write_rgba_png(testing::random_picture(
                                                 60 + 37 * k, 90 - 11 * k, 20 + k, k % 3)));
    }
    // Inserting at index 2 gives six paths: pictures 0 and 1, the broken one, then pictures 2 to
    // 4. The first test below relies on this index, and good pictures stand on both sides of the
    // failure.
    pictures.insert(pictures.begin() + 2, folder / "broken.png");
    testing::write_file(pictures[2], Bytes(100, 'b'));
    return pictures;
}

TEST(IconSet, MakesEveryPictureWithTheBytesOfOneAtATimeAndTellsOfEach) {
    TemporaryFolder folder;
    fs::create_directory(folder / "out");
    fs::create_directory(folder / "one");
    IconSetJob set{pictures_in(folder), folder / "out"};
    const SizeSet windows = *size_set_named("windows");
    set.sizes.assign(windows.sizes.begin(), windows.sizes.end());

    std::mutex mutex;
    std::vector<int> started(set.pictures.size()), finished(set.pictures.size());
    std::vector<std::vector<Bytes>> icon_data_pieces(set.pictures.size());
    const IconSetEvents events{
        .started =
            [&](std::size_t k) {
                const std::lock_guard lock(mutex);
                ++started[k];
            },
        .finished =
            [&](std::size_t k, const IconSetOutcome& outcome) {
                const std::lock_guard lock(mutex);
                EXPECT_EQ(started[k], 1) << "finished before it started";
                EXPECT_NE(outcome.state, IconSetOutcome::State::not_started);
                ++finished[k];
                icon_data_pieces[k] = outcome.report.icon_data_pieces;
            },
    };
    const std::vector<IconSetOutcome> outcomes = run_icon_set(set, events);

    ASSERT_EQ(outcomes.size(), set.pictures.size());
    EXPECT_EQ(started, std::vector<int>(set.pictures.size(), 1));
    EXPECT_EQ(finished, std::vector<int>(set.pictures.size(), 1));
    for (std::size_t k = 0; k < outcomes.size(); ++k) {
        const IconSetOutcome& outcome = outcomes[k];
        SCOPED_TRACE(path_to_utf8(outcome.picture));
        EXPECT_EQ(outcome.picture, set.pictures[k]);
        EXPECT_EQ(outcome.output, icon_output_for(set.pictures[k], folder / "out"));
        if (k == 2) {
            EXPECT_EQ(outcome.state, IconSetOutcome::State::failed);
            ASSERT_TRUE(outcome.failure);
            EXPECT_TRUE(holds(outcome.failure->what(), "“" + path_to_utf8(set.pictures[k]) + "”"))
                << outcome.failure->what();
            EXPECT_FALSE(fs::exists(outcome.output));
            continue;
        }
        ASSERT_EQ(outcome.state, IconSetOutcome::State::made) << outcome.failure->what();
        const fs::path alone = folder / "one" / outcome.output.filename();
        const IconReport report = run_icon_job({outcome.picture, alone, set.sizes});
        EXPECT_EQ(read_file(outcome.output), read_file(alone));
        EXPECT_EQ(outcome.report.bytes_written, report.bytes_written);
        EXPECT_EQ(icon_data_pieces[k], report.icon_data_pieces);
        EXPECT_TRUE(outcome.report.icon_data_pieces.empty()) << "kept after it was told";
    }
    EXPECT_EQ(file_count(folder / "out"), 5);
}

// Both pictures of a set of two run at once: each, once started, waits for the other to start.
TEST(IconSet, MakesAsManyPicturesAtOnceAsAsked) {
    TemporaryFolder folder;
    IconSetJob set{{folder / "a.png", folder / "b.png"}, folder.path()};
    for (const fs::path& picture : set.pictures) {
        testing::write_file(picture, testing::write_rgba_png(testing::random_picture(30, 30, 1)));
    }
    set.pictures_at_once = 2;
    std::mutex mutex;
    std::condition_variable changed;
    // Counts starts and is never lowered, so it reaches 2 even if one picture is done early.
    int running = 0;
    bool together = true;
    IconSetEvents events;
    events.started = [&](std::size_t) {
        std::unique_lock lock(mutex);
        ++running;
        changed.notify_all();
        // Waiting releases the mutex, which lets the second handler in to raise the count and wake
        // the first. If pictures ran one after the other, the first wait would time out after two
        // minutes and clear the flag, and the second handler would then skip its wait: the test
        // fails instead of hanging.
        together = together &&
                   changed.wait_for(lock, std::chrono::minutes(2), [&] { return running == 2; });
    };
    const auto outcomes = run_icon_set(set, events);
    EXPECT_TRUE(together) << "the second picture did not start while the first ran";
    for (const IconSetOutcome& outcome : outcomes) {
        EXPECT_EQ(outcome.state, IconSetOutcome::State::made);
    }
}

// The pictures made at once never need more than the budget together; one that needs more than
// all of it is made alone; and they start in their order. Each row gives the budget and the
// pictures' needs, in MiB, and pairs of pictures that fit side by side: the first does not end
// before the second has started.
struct BudgetCase {
    const char* name;
    std::uint64_t budget;
    std::vector<std::uint64_t> needs;
    std::vector<std::pair<std::size_t, std::size_t>> together;  // pictures made side by side
};

class IconSetBudget : public ::testing::TestWithParam<BudgetCase> {};

void PrintTo(const BudgetCase& row, std::ostream* out) { *out << row.name; }

TEST_P(IconSetBudget, MakesAtOnceWhatFitsInTheMemoryBudget) {
    const BudgetCase& row = GetParam();
    constexpr std::uint64_t mib = std::uint64_t{1} << 20;
    TemporaryFolder folder;
    IconSetJob set{{}, folder / "out"};
    fs::create_directory(set.output_folder);
    std::map<fs::path, std::uint64_t> need_of;
    for (std::size_t k = 0; k < row.needs.size(); ++k) {
        set.pictures.push_back(folder.path() /
                               fs::path(std::to_string(k)).replace_extension(".png"));
        testing::write_file(set.pictures.back(),
                            testing::write_rgba_png(testing::random_picture(20, 20, k)));
        need_of[set.pictures.back()] = row.needs[k] * mib;
    }
    set.pictures_at_once = static_cast<unsigned>(row.needs.size());
    set.memory_budget = row.budget * mib;
    // Asked once for each picture, in their order, as each comes next to start.
    std::vector<fs::path> asked;
    set.memory_need = [&](const fs::path& picture, unsigned) {
        asked.push_back(picture);
        return need_of.at(picture);
    };

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::size_t> running;
    std::vector<std::string> faults;
    IconSetEvents events;
    events.started = [&](std::size_t k) {
        std::unique_lock lock(mutex);
        running.push_back(k);
        changed.notify_all();
        std::uint64_t held = 0;
        for (std::size_t r : running) held += row.needs[r];
        if (running.size() > 1 && held > row.budget) {
            std::ostringstream fault;
            fault << running.size() << " pictures need " << held << " MiB together";
            faults.push_back(fault.str());
        }
        // A picture that fits beside another starts while it is made.
        for (const auto& [first, second] : row.together) {
            if (k != first) continue;
            if (!changed.wait_for(lock, std::chrono::minutes(2), [&] {
                    return std::find(running.begin(), running.end(), second) != running.end();
                })) {
                std::ostringstream fault;
                fault << "picture " << second << " did not start beside " << first;
                faults.push_back(fault.str());
            }
        }
    };
    events.finished = [&](std::size_t k, const IconSetOutcome&) {
        const std::lock_guard lock(mutex);
        running.erase(std::find(running.begin(), running.end(), k));
    };
    const auto outcomes = run_icon_set(set, events);
    EXPECT_EQ(faults, std::vector<std::string>{});
    EXPECT_EQ(asked, set.pictures);
    for (std::size_t k = 0; k < outcomes.size(); ++k) {
        EXPECT_EQ(outcomes[k].state, IconSetOutcome::State::made) << k;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Needs, IconSetBudget,
    ::testing::Values(BudgetCase{"TwoThatFitTogether", 1000, {600, 400}, {{0, 1}}},
                      BudgetCase{"TheThirdWaitsForRoom", 1000, {600, 300, 500, 100}, {{0, 1}}},
                      BudgetCase{
                          "OneLargerThanTheBudgetAlone", 1000, {300, 3000, 300, 300}, {{2, 3}}},
                      BudgetCase{"ManyThatFitOnlyOneByOne", 1000, {700, 700, 700, 700}, {}},
                      BudgetCase{"EveryOneAtOnce", 4000, {100, 200, 300, 400, 500}, {{0, 4}}}),
    [](const auto& info) { return std::string(info.param.name); });

// The earlier of two pictures that would make one icon file is made; the later fails naming it.
// Names that differ in case only are one file where file systems ignore case.
TEST(IconSet, PicturesOfOneNameNeverOverwriteEachOther) {
    TemporaryFolder folder;
    for (const char* sub : {"a", "b", "c", "out"}) fs::create_directory(folder / sub);
    IconSetJob set{{folder / "a/logo.png", folder / "b/logo.jpg", folder / "c/LOGO.png"},
                   folder / "out"};
    for (std::uint32_t k = 0; k < set.pictures.size(); ++k) {
        testing::write_file(set.pictures[k],
                            testing::write_rgba_png(testing::random_picture(20, 20, k)));
    }
    const auto outcomes = run_icon_set(set);
    EXPECT_EQ(outcomes[0].state, IconSetOutcome::State::made);
    for (std::size_t k : {1, 2}) {
        ASSERT_EQ(outcomes[k].state, IconSetOutcome::State::failed);
        EXPECT_EQ(outcomes[k].failure->kind(), IconError::Kind::set_conflict);
        EXPECT_TRUE(holds(outcomes[k].failure->what(),
                          "同一批中的图片“" + path_to_utf8(set.pictures[0]) + "”"))
            << outcomes[k].failure->what();
    }
    EXPECT_EQ(file_count(folder / "out"), 1);
    run_icon_job({set.pictures[0], folder / "a/alone.ico"});
    EXPECT_EQ(read_file(folder / "out/logo.ico"), read_file(folder / "a/alone.ico"));
}

// An icon file that leads to another picture's work, by name or by a link: each row lays out the
// output folder, then runs the set; the earlier picture is made, the later refused, naming
// itself, its icon and the other picture, and nothing of the other picture's is lost.
TEST(IconSet, NoPictureOverwritesAnotherPicturesWork) {
    struct Case {
        const char* name;
        std::vector<std::string> pictures;
        // Made in the output folder before the set runs: "b.ico=a.ico", a hard link from b.ico to
        // the icon a.ico there; "b.ico=../a.png", to a picture of the set.
        const char* link;
        std::size_t refused;  // the picture refused, its place in `pictures`
        std::size_t other;    // the picture it would have overwritten the work of
        const char* cause;
    };
    std::vector<Case> cases = {
        {"OutputIsAnotherIconsFile", {"a.png", "b.png"}, "b.ico=a.ico", 1, 0, "是同一个文件"},
        {"OutputIsAnotherPicture",
         {"b.png", "a.png"},
         "b.ico=../a.png",
         0,
         1,
         "它就是同一批中的图片"},
        {"SamePictureTwice", {"a.png", "./a.png"}, "", 1, 0, "也要写成这个文件"},
#ifdef _WIN32
        // The file system's own case rules, beyond ASCII: what Chinese input methods type.
        {"UmlautInOtherCase", {"x/\u00c4.png", "y/\u00e4.png"}, "", 1, 0, "也要写成这个文件"},
        {"FullWidthInOtherCase", {"x/\uff21.png", "y/\uff41.png"}, "", 1, 0, "也要写成这个文件"},
        {"SigmaInOtherCase", {"x/\u03a3.png", "y/\u03c3.png"}, "", 1, 0, "也要写成这个文件"},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder folder;
        for (const char* sub : {"out", "x", "y"}) fs::create_directory(folder / sub);
        IconSetJob set{{}, folder / "out"};
        set.may_replace_non_icon = true;  // as --force: the refusal must not rest on it
        for (std::size_t k = 0; k < c.pictures.size(); ++k) {
            set.pictures.push_back(folder.path() / path_from_utf8(c.pictures[k]));
            if (!fs::exists(set.pictures.back())) {
                testing::write_file(set.pictures.back(),
                                    testing::write_rgba_png(testing::random_picture(
                                        20, 20, static_cast<std::uint32_t>(k))));
            }
        }
        const Bytes other_picture = read_file(set.pictures[c.other]);
        const std::string link = c.link;
        if (!link.empty()) {
            const fs::path target =
                folder / "out" / path_from_utf8(link.substr(link.find('=') + 1));
            if (!fs::exists(target)) run_icon_job({set.pictures[c.other], target});
            fs::create_hard_link(target, folder / "out" / link.substr(0, link.find('=')));
        }
        const auto outcomes = run_icon_set(set);
        ASSERT_EQ(outcomes[c.refused].state, IconSetOutcome::State::failed);
        EXPECT_EQ(outcomes[c.refused].failure->kind(), IconError::Kind::set_conflict);
        const std::string message = outcomes[c.refused].failure->what();
        EXPECT_TRUE(holds(message, "图片“" + path_to_utf8(set.pictures[c.refused]) +
                                       "”没有转换：图标文件“" +
                                       path_to_utf8(outcomes[c.refused].output) + "”"))
            << message;
        EXPECT_TRUE(holds(message, "“" + path_to_utf8(set.pictures[c.other]) + "”")) << message;
        EXPECT_TRUE(holds(message, c.cause)) << message;
        ASSERT_EQ(outcomes[c.other].state, IconSetOutcome::State::made)
            << outcomes[c.other].failure->what();
        EXPECT_EQ(read_file(set.pictures[c.other]), other_picture);
        run_icon_job({set.pictures[c.other], folder / "alone.ico"});
        EXPECT_EQ(read_file(outcomes[c.other].output), read_file(folder / "alone.ico"));
    }
}

TEST(IconSet, StartsNoPictureOnceAskedToStop) {
    TemporaryFolder folder;
    IconSetJob set{pictures_in(folder), folder.path()};
    // With one picture at a time, no other can have started when the first one's handler asks for
    // the stop.
    set.pictures_at_once = 1;
    std::stop_source stop;
    IconSetEvents events;
    // The request comes after picture 0 has been announced, so that picture is still completed;
    // the stop only holds back the later ones.
    events.started = [&](std::size_t) { stop.request_stop(); };
    const auto outcomes = run_icon_set(set, events, stop.get_token());
    EXPECT_EQ(outcomes[0].state, IconSetOutcome::State::made);
    for (std::size_t k = 1; k < outcomes.size(); ++k) {
        // This includes the broken picture at index 2: it was never begun, so it is not reported
        // as failed.
        EXPECT_EQ(outcomes[k].state, IconSetOutcome::State::not_started) << k;
        EXPECT_FALSE(fs::exists(outcomes[k].output)) << k;
    }
}

TEST(IconSet, RefusesAMissingOutputFolderBeforeAnyPicture) {
    TemporaryFolder folder;
    testing::write_file(folder / "file", Bytes{1});
    for (const char* output_folder : {"missing", "file"}) {
        const IconSetJob set{pictures_in(folder), folder / output_folder};
        bool started = false;
        IconSetEvents events;
        events.started = [&](std::size_t) { started = true; };
        try {
            run_icon_set(set, events);
            ADD_FAILURE() << output_folder << " was taken as the output folder";
        } catch (const IconError& error) {
            EXPECT_EQ(error.kind(), IconError::Kind::output_not_writable);
            EXPECT_TRUE(holds(error.what(), "无法把图标写入文件夹“" +
                                                path_to_utf8(folder / output_folder) + "”："))
                << error.what();
        }
        EXPECT_FALSE(started);
    }
}

}  // namespace
}  // namespace veskaro
