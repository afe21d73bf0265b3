// The window's rules without a window: sequences of choices, the job each gives, the questions
// asked before it, and what the runner's reports change. No widget and no thread.
#include "app/window/window_model.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QString>
#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/texts.h"
#include "icon/ico_writer.h"
#include "icon/naming.h"
#include "icon/request.h"
#include "support/test_support.h"

namespace {
namespace fs = std::filesystem;
using veskaro::Bytes;
using veskaro::IconSize;
using veskaro::testing::TemporaryFolder;

// Settings kept in memory, in a store that outlives the model, as the system's outlive a run.
class SettingsInMemory final : public WindowSettings {
  public:
    using Store = std::map<QString, QVariant>;
    explicit SettingsInMemory(std::shared_ptr<Store> store) : store_(std::move(store)) {}
    QVariant value(const QString& key) const override {
        const auto found = store_->find(key);
        return found == store_->end() ? QVariant() : found->second;
    }
    void set_value(const QString& key, const QVariant& value) override { (*store_)[key] = value; }

  private:
    std::shared_ptr<Store> store_;
};

QString native(const fs::path& path) {
    return QDir::toNativeSeparators(QString::fromStdString(veskaro::path_to_utf8(path)));
}

class Model : public ::testing::Test {
  protected:
    // A model as the program starts it, over the test's settings: the start folder takes the
    // icons unless `beside_picture`.
    std::unique_ptr<WindowModel> start(bool beside_picture = false) {
        auto started = std::make_unique<WindowModel>(std::make_unique<SettingsInMemory>(settings),
                                                     !beside_picture, veskaro::SvgHelper{});
        started->on_picture_chosen([this](std::uint64_t serial, const fs::path& path) {
            pictures_read.push_back({serial, path});
        });
        started->on_hand_drawn_chosen(
            [this](const HandDrawnChoice& choice, const veskaro::EncodeOptions&) {
                hand_drawn_read.push_back(choice);
            });
        started->on_no_pictures_found([this] { ++no_pictures; });
        return started;
    }

    // A small PNG in the test's folder, by its path as the window gives paths.
    QString picture(const std::string& name) {
        veskaro::testing::write_file(
            folder.path() / name,
            veskaro::testing::write_rgba_png(veskaro::testing::random_picture(20, 20, 5, 4)));
        return native(folder.path() / name);
    }

    static veskaro::IconJob job_of(const WindowModel& model) {
        const WindowModel::Work work = model.work();
        EXPECT_TRUE(std::holds_alternative<veskaro::IconJob>(work));
        return std::holds_alternative<veskaro::IconJob>(work) ? std::get<veskaro::IconJob>(work)
                                                              : veskaro::IconJob{};
    }

    static std::vector<IconSize> hand_drawn_sizes(const veskaro::IconJob& job) {
        std::vector<IconSize> sizes;
        for (const veskaro::HandDrawnSize& drawn : job.hand_drawn) sizes.push_back(drawn.size);
        return sizes;
    }

    TemporaryFolder folder;
    std::shared_ptr<SettingsInMemory::Store> settings = std::make_shared<SettingsInMemory::Store>();
    std::unique_ptr<WindowModel> model = start();
    std::vector<std::pair<std::uint64_t, fs::path>> pictures_read;
    std::vector<HandDrawnChoice> hand_drawn_read;
    int no_pictures = 0;
};

// Pictures drawn for sizes are kept when the set of sizes changes, for when it changes back, but
// the job takes only those whose sizes it makes: one it lacks is a request the core refuses.
TEST_F(Model, AJobTakesOnlyThePicturesDrawnForItsSizes) {
    struct Case {
        const char* first_set;
        IconSize drawn;
        const char* then_set;
        bool in_job;
    };
    const Case cases[] = {
        {"with-256", {256, 256}, "standard", false}, {"windows", {20, 20}, "standard", false},
        {"windows", {20, 20}, "with-256", false},    {"windows", {256, 256}, "with-256", true},
        {"standard", {16, 16}, "windows", true},
    };
    const QString drawn = picture("drawn.png");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.first_set) + " to " + c.then_set);
        model = start();
        model->choose_path(picture("logo.png"));
        model->choose_size_set(c.first_set);
        model->set_hand_drawn(c.drawn, drawn);
        EXPECT_EQ(hand_drawn_sizes(job_of(*model)), std::vector<IconSize>{c.drawn});

        model->choose_size_set(c.then_set);
        const veskaro::IconJob job = job_of(*model);
        EXPECT_EQ(hand_drawn_sizes(job),
                  c.in_job ? std::vector<IconSize>{c.drawn} : std::vector<IconSize>{});
        const std::optional<veskaro::IconError> refusal = veskaro::check_icon_job(job);
        EXPECT_FALSE(refusal) << refusal->what();
        EXPECT_EQ(model->state().hand_drawn.get().size(), 1u) << "kept for the way back";

        model->choose_size_set(c.first_set);
        EXPECT_EQ(hand_drawn_sizes(job_of(*model)), std::vector<IconSize>{c.drawn});
    }
}

// Pictures drawn for sizes belong to one picture: chosen before it they are its; another
// picture, or a set, drops them, and a set takes none (a drop on a tile then opens the files).
TEST_F(Model, PicturesDrawnForSizesBelongToOnePicture) {
    const QString drawn = picture("drawn.png");
    model->set_hand_drawn({16, 16}, drawn);
    EXPECT_EQ(hand_drawn_read, (std::vector<HandDrawnChoice>{{{16, 16}, drawn}}));
    EXPECT_EQ(model->state().status_text.get(), "16×16 将使用自己的图片: drawn.png");
    const QString logo = picture("logo.png");
    model->choose_path(logo);
    EXPECT_EQ(hand_drawn_sizes(job_of(*model)), (std::vector<IconSize>{{16, 16}}));
    model->choose_path(logo);
    EXPECT_EQ(model->state().hand_drawn.get().size(), 1u) << "the same picture again";
    model->set_hand_drawn({16, 16}, picture("again.png"));
    EXPECT_EQ(model->state().hand_drawn.get(),
              (std::vector<HandDrawnChoice>{{{16, 16}, native(folder.path() / "again.png")}}))
        << "one per size";
    model->remove_hand_drawn({32, 32});
    EXPECT_EQ(model->state().hand_drawn.get().size(), 1u);
    model->remove_hand_drawn({16, 16});
    EXPECT_TRUE(model->state().hand_drawn.get().empty());
    EXPECT_EQ(model->state().status_text.get(), "16×16 将由原图缩放生成");

    model->set_hand_drawn({16, 16}, drawn);
    model->choose_path(picture("other.png"));
    EXPECT_TRUE(model->state().hand_drawn.get().empty()) << "another picture";

    model->set_hand_drawn({16, 16}, drawn);
    model->choose_set({logo, drawn});
    EXPECT_TRUE(model->state().hand_drawn.get().empty()) << "a set";
    EXPECT_FALSE(model->takes_hand_drawn());
    hand_drawn_read.clear();
    model->set_hand_drawn({16, 16}, drawn);
    EXPECT_TRUE(model->state().hand_drawn.get().empty());
    EXPECT_TRUE(hand_drawn_read.empty());
    model->drop_on_size({16, 16}, {drawn});
    EXPECT_EQ(model->state().png_path.get(), drawn) << "dropped on a tile, it is chosen";
    EXPECT_TRUE(model->state().hand_drawn.get().empty());
    EXPECT_TRUE(model->takes_hand_drawn());
}

// What each choice makes of the job: the name typed, the folder, the sizes and the options.
TEST_F(Model, TheChoicesMakeTheJob) {
    EXPECT_TRUE(std::holds_alternative<WindowModel::NoPicture>(model->work()));
    fs::create_directory(folder.path() / "icons");
    const QString logo = picture("logo.png");
    model->choose_path(logo);
    EXPECT_EQ(model->state().output_name.get(), "logo");
    const std::pair<QString, std::string> names[] = {{"", "output.ico"},
                                                     {"\u3000\t ", "output.ico"},
                                                     {"my app", "my app.ico"},
                                                     {"app.ico", "app.ico.ico"},
                                                     {"icons/app", "icons/app.ico"}};
    for (const auto& [typed, output] : names) {
        model->set_output_name(typed);
        EXPECT_EQ(job_of(*model).output, veskaro::path_from_utf8(output)) << output;
    }
    veskaro::IconJob job = job_of(*model);
    EXPECT_EQ(job.source, folder.path() / "logo.png");
    EXPECT_EQ(job.sizes,
              std::vector<IconSize>(veskaro::ICON_SIZES.begin(), veskaro::ICON_SIZES.end()));
    EXPECT_FALSE(job.options.pad_to_square);
    EXPECT_EQ(job.options.layout, veskaro::IconLayout::png);

    model->set_pad_to_square(true);
    model->set_classic_layout(true);
    model->set_resample_all(true);
    model->choose_size_set("with-256");
    model->choose_size_set("no such set");
    job = job_of(*model);
    EXPECT_TRUE(job.options.pad_to_square);
    EXPECT_EQ(job.options.layout, veskaro::IconLayout::classic);
    EXPECT_FALSE(job.options.resample_all) << "only an icon's entries are kept or remade";
    EXPECT_EQ(job.sizes.back(), (IconSize{256, 256}));

    const Bytes entry =
        veskaro::testing::write_rgba_png(veskaro::testing::random_picture(16, 16, 1));
    const std::vector<IconSize> sizes{{16, 16}};
    veskaro::testing::write_file(folder.path() / "old.ico",
                                 veskaro::build_ico(sizes, std::vector<Bytes>{entry}));
    model->choose_path(native(folder.path() / "old.ico"));
    EXPECT_TRUE(model->state().picture_is_icon.get());
    EXPECT_TRUE(job_of(*model).options.resample_all);

    const QString chosen = native(folder.path() / "icons");
    model->choose_output_folder(chosen);
    EXPECT_EQ(job_of(*model).output, folder.path() / "icons" / "old.ico");
    EXPECT_EQ(model->output_folder_shown(), chosen);

    model->choose_set({logo, native(folder.path() / "old.ico")});
    const WindowModel::Work work = model->work();
    ASSERT_TRUE(std::holds_alternative<veskaro::IconSetJob>(work));
    const auto& set = std::get<veskaro::IconSetJob>(work);
    EXPECT_EQ(set.pictures,
              (std::vector<fs::path>{folder.path() / "logo.png", folder.path() / "old.ico"}));
    EXPECT_EQ(set.output_folder, folder.path() / "icons");
    EXPECT_EQ(set.sizes.size(), 6u);
    EXPECT_TRUE(set.options.pad_to_square);
}

// The whole path shown; where the start folder does not take the icons (the program's own), the
// chosen picture's folder does, until a folder is chosen; the folder, the sizes and the layout
// are there again at the next start, a folder only while it exists.
TEST_F(Model, TheOutputPathFollowsTheChoicesAndIsKeptBetweenRuns) {
    model = start(/*beside_picture=*/true);
    EXPECT_EQ(model->state().output_path_shown.get(),
              "（所选图片所在的文件夹）" + QString(QDir::separator()) + "my_icon.ico");
    EXPECT_EQ(model->output_folder_shown(), "");
    fs::create_directory(folder.path() / "pictures");
    const QString logo = picture("pictures/logo.png");
    model->choose_path(logo);
    EXPECT_EQ(model->state().output_path_shown.get(),
              native(folder.path() / "pictures" / "logo.ico"));
    EXPECT_EQ(job_of(*model).output, folder.path() / "pictures" / "logo.ico");
    model->choose_set({logo, picture("pictures/b.png")});
    EXPECT_EQ(
        model->state().output_path_shown.get(),
        native(folder.path() / "pictures" / veskaro::path_from_utf8("（按各图片的文件名）.ico")));

    const fs::path chosen = folder.path() / "chosen";
    fs::create_directory(chosen);
    model->choose_output_folder("");  // the dialog cancelled
    EXPECT_EQ(model->output_folder_shown(), native(folder.path() / "pictures"));
    model->choose_output_folder(native(chosen));
    model->choose_size_set("windows");
    model->set_classic_layout(true);

    model = start(true);
    EXPECT_EQ(model->state().output_path_shown.get(), native(chosen / "my_icon.ico"));
    EXPECT_EQ(model->state().size_set.get(), "windows");
    EXPECT_TRUE(model->state().classic_layout.get());
    fs::remove(chosen);
    model = start(true);
    EXPECT_EQ(model->output_folder_shown(), "") << "a folder that is gone is no longer chosen";

    model = start();
    EXPECT_EQ(model->state().output_path_shown.get(), native(fs::current_path() / "my_icon.ico"));
}

// Paths become one picture or a set; the chosen picture is to be read, under a serial that
// tells its reports from those of a picture chosen before.
TEST_F(Model, PathsBecomeAPictureOrASet) {
    const QString a = picture("a.png");
    const QString b = picture("b.png");
    model->set_output_name("typed by hand");
    model->open_paths({b, a});
    EXPECT_EQ(model->state().set_pictures.get(), QStringList({b, a}));
    EXPECT_EQ(model->state().output_name.get(), "typed by hand");
    EXPECT_EQ(model->state().status_text.get(), "已选择: 2张图片");
    model->open_paths({native(folder.path())});
    EXPECT_EQ(model->state().set_pictures.get(), QStringList({a, b})) << "a folder";
    model->open_paths({a});
    EXPECT_TRUE(model->state().set_pictures.get().isEmpty());
    EXPECT_EQ(model->state().png_path.get(), a);
    EXPECT_EQ(model->state().status_text.get(), "已选择: a.png");
    ASSERT_EQ(pictures_read.size(), 3u);
    EXPECT_TRUE(pictures_read[0].second.empty() && pictures_read[1].second.empty());
    EXPECT_EQ(pictures_read[2].second, folder.path() / "a.png");
    EXPECT_TRUE(model->is_current_picture(pictures_read[2].first));
    EXPECT_FALSE(model->is_current_picture(pictures_read[1].first));

    EXPECT_EQ(no_pictures, 0);
    model->open_paths({""});
    EXPECT_EQ(no_pictures, 1);
    EXPECT_EQ(model->state().png_path.get(), a);

    // The reason a picture cannot be read replaces only the choice's own status.
    const std::uint64_t current = pictures_read.back().first;
    model->picture_unreadable(current - 1, "older");
    EXPECT_EQ(model->state().status_text.get(), "已选择: a.png");
    model->picture_unreadable(current, "unreadable");
    EXPECT_EQ(model->state().status_text.get(), "unreadable");
    model->open_paths({a});
    model->set_output_name("x");
    model->remove_hand_drawn({16, 16});
    model->set_hand_drawn({16, 16}, b);
    model->picture_unreadable(pictures_read.back().first, "said over another status");
    EXPECT_EQ(model->state().status_text.get(), "16×16 将使用自己的图片: b.png");
    model->hand_drawn_unreadable({{32, 32}, b}, "not chosen");
    EXPECT_EQ(model->state().status_text.get(), "16×16 将使用自己的图片: b.png");
    model->hand_drawn_unreadable({{16, 16}, b}, "drawn unreadable");
    EXPECT_EQ(model->state().status_text.get(), "drawn unreadable");
}

// The question before a job comes from the core's refusal: the old icon as the output, a file
// that is not an icon; none for an icon, for a new file, or where no answer helps (the job then
// says why). A Yes answers it.
TEST_F(Model, TheQuestionBeforeAJobIsTheRefusalsKind) {
    const QString logo = picture("logo.png");
    const Bytes entry =
        veskaro::testing::write_rgba_png(veskaro::testing::random_picture(16, 16, 1));
    const std::vector<IconSize> sizes{{16, 16}};
    veskaro::testing::write_file(folder.path() / "icon.ico",
                                 veskaro::build_ico(sizes, std::vector<Bytes>{entry}));
    veskaro::testing::write_file(folder.path() / "notes.ico", Bytes(300, 'd'));
    struct Case {
        QString picture;
        QString typed_name;  // the output in the test's folder
        std::optional<ReplaceQuestion> question;
    };
    const Case cases[] = {
        {logo, "new", std::nullopt},
        {logo, "icon", std::nullopt},
        {logo, "notes", ReplaceQuestion::non_icon},
        {native(folder.path() / "icon.ico"), "icon", ReplaceQuestion::old_icon},
        {logo, "missing folder/app", std::nullopt},
        // A picture that is not an icon, named like one: never its own output.
        {picture("self.ico"), "self", std::nullopt},
    };
    model->choose_output_folder(native(folder.path()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed_name.toStdString());
        model->choose_path(c.picture);
        model->set_output_name(c.typed_name);
        veskaro::IconJob job = job_of(*model);
        EXPECT_EQ(WindowModel::question_before(job), c.question);
        if (!c.question) continue;
        WindowModel::allow(job, *c.question);
        EXPECT_EQ(WindowModel::question_before(job), std::nullopt);
        EXPECT_FALSE(veskaro::check_icon_job(job));
    }

    // A set's question names the outputs that are files but not icons.
    model->choose_set({logo, picture("notes.png"), picture("icon.png")});
    const WindowModel::Work work = model->work();
    ASSERT_TRUE(std::holds_alternative<veskaro::IconSetJob>(work));
    EXPECT_EQ(WindowModel::outputs_not_icons(std::get<veskaro::IconSetJob>(work)),
              QStringList{native(folder.path() / "notes.ico")});
}

// A job's reports in the status bar; its icon shown only while the picture it was made from is
// still the chosen one, a set's last icon only while the set is still chosen.
TEST_F(Model, AnIconIsShownOnlyWhileItsPicturesAreChosen) {
    const QString a = picture("a.png");
    const QString b = picture("b.png");
    const ShownIcon icon{{{16, 16}}, {Bytes{1, 2, 3}}};
    const GenerationReport report{.output_path = "a.ico",
                                  .file_size = 2048,
                                  .sizes = icon.sizes,
                                  .icon_data_pieces = icon.icon_data_pieces,
                                  .source_path = veskaro::path_to_utf8(folder.path() / "a.png"),
                                  .notes = {},
                                  .kept_sizes = {{16, 16}}};
    enum class During { nothing, same_picture, other_picture, a_set };
    for (const During during :
         {During::nothing, During::same_picture, During::other_picture, During::a_set}) {
        SCOPED_TRACE(static_cast<int>(during));
        model->choose_path(a);
        model->job_started();
        EXPECT_EQ(model->state().status_text.get(), "正在生成ICO文件...");
        model->job_stage({JobStage::Step::resizing, 1});
        EXPECT_EQ(model->state().status_text.get(), "正在创建1个尺寸...");
        if (during == During::same_picture) model->choose_path(a);
        if (during == During::other_picture) model->choose_path(b);
        if (during == During::a_set) model->choose_set({a, b});
        model->job_done(report);
        EXPECT_EQ(model->state().status_text.get(), texts::success_status(2048, 1));
        const bool shown = during == During::nothing || during == During::same_picture;
        EXPECT_EQ(model->state().icon.get(), shown ? icon : ShownIcon{});
        EXPECT_EQ(model->state().kept_sizes.get().size(), shown ? 1u : 0u);
    }
    model->job_started();
    EXPECT_EQ(model->state().icon.get(), ShownIcon{}) << "a new job empties the preview";
    model->job_failed();
    EXPECT_EQ(model->state().status_text.get(), "生成失败");

    for (const During during :
         {During::nothing, During::same_picture, During::other_picture, During::a_set}) {
        SCOPED_TRACE(static_cast<int>(during));
        model->choose_set({a, b});
        model->set_started();
        model->set_picture_started("a.png", 2);
        EXPECT_EQ(model->state().status_text.get(), texts::set_progress(1, 2, "a.png"));
        if (during == During::same_picture) model->choose_set({a, b});
        if (during == During::other_picture) model->choose_path(a);
        if (during == During::a_set) model->choose_set({b, a});
        EXPECT_EQ(model->set_picture_ended(icon), 1u);
        EXPECT_EQ(model->set_picture_ended({}), 2u) << "a failed picture";
        const bool shown = during == During::nothing || during == During::same_picture;
        EXPECT_EQ(model->state().icon.get(), shown ? icon : ShownIcon{});
        SetReport done;
        done.made = 1;
        done.failures = {{"b.png", "reason"}};
        model->set_done(done);
        EXPECT_EQ(model->state().status_text.get(), "生成结束：1个成功，1个失败");
    }
}

// Another set of sizes empties the tiles: the icon shown and what it kept are gone.
TEST_F(Model, AnotherSetOfSizesEmptiesThePreview) {
    model->choose_path(picture("a.png"));
    model->job_started();
    GenerationReport report;
    report.sizes = {{16, 16}};
    report.icon_data_pieces = {Bytes{1}};
    report.source_path = veskaro::path_to_utf8(folder.path() / "a.png");
    report.kept_sizes = {{16, 16}};
    model->job_done(report);
    ASSERT_FALSE(model->state().icon.get().icon_data_pieces.empty());
    model->choose_size_set("standard");
    EXPECT_FALSE(model->state().icon.get().icon_data_pieces.empty()) << "the same set";
    model->choose_size_set("windows");
    EXPECT_EQ(model->state().icon.get(), ShownIcon{});
    EXPECT_TRUE(model->state().kept_sizes.get().empty());
}

}  // namespace
