// The choices beside the sizes line: the set of sizes, padding, the classic layout, and an icon
// as the picture; and which of them are kept between runs.
#include "window/window_fixture.h"

namespace window_tests {
namespace {

class Choices : public WindowTest {};

// The choice under the sizes line: the standard five by default; another set changes the line,
// the preview's tiles, the job and its texts; the choice is there again at the next start.
TEST_F(Choices, TheChoiceOfSizesIsFollowedAndRemembered) {
    QComboBox* choice = app->widgets().size_choice;
    QStringList captions;
    for (int k = 0; k < choice->count(); ++k) captions << choice->itemText(k);
    EXPECT_EQ(captions, QStringList({"标准（16–128）", "加上256×256（Windows资源管理器的大图标）",
                                     "Windows全套（16、20、24、32、40、48、64、96、128、256）"}));
    EXPECT_EQ(choice->currentIndex(), 0);
    root->show();
    QApplication::processEvents();

    choice->setFocus();
    press(choice, Qt::Key_End);  // the last choice, as the keyboard chooses it
    EXPECT_EQ(app->state().size_set.get(), "windows");
    EXPECT_EQ(app->widgets().sizes_label->text(),
              "包含尺寸: 16×16, 20×20, 24×24, 32×32, 40×40, 48×48, 64×64, 96×96, 128×128, "
              "256×256");
    EXPECT_EQ(app->widgets().preview->findChildren<QLabel*>().size(), 10);
    QApplication::processEvents();
    const auto* scroll_area = root->findChild<QScrollArea*>();
    EXPECT_FALSE(scroll_area->horizontalScrollBar()->isVisible()) << "the window widens";
    EXPECT_GE(choice->width(), QFontMetrics(choice->font()).horizontalAdvance(captions[2]));

    choose(picture("p.png", 300, 300));
    generate();
    const auto file_size = fs::file_size(folder / "p.ico");
    EXPECT_NE(std::find(statuses.begin(), statuses.end(), "正在创建10个尺寸..."), statuses.end());
    EXPECT_EQ(app->state().status_text.get(),
              "生成完成！10个尺寸，大小: " + texts::kilobytes_text(file_size) + " KB");
    ASSERT_FALSE(log->boxes.empty());
    EXPECT_TRUE(log->boxes[0].text.contains(
        "\n包含尺寸：16×16、20×20、24×24、32×32、40×40、48×48、64×64、96×96、128×128、256×256\n"));
    EXPECT_EQ(veskaro::testing::read_u16(veskaro::testing::read_file(folder / "p.ico"), 4), 10u);
    EXPECT_EQ(shown_pictures(), 10);
    const QLabel* largest = app->widgets().preview->findChildren<QLabel*>().back();
    EXPECT_EQ(largest->toolTip(), "256×256 像素（按1/2大小显示）");
    EXPECT_EQ(largest->pixmap().size(), QSize(128, 128));
    root->hide();

    restart();
    EXPECT_EQ(app->state().size_set.get(), "windows");
    EXPECT_EQ(app->widgets().size_choice->currentIndex(), 2);
    app->widgets().size_choice->setFocus();
    press(app->widgets().size_choice, Qt::Key_Home);
    restart();
    EXPECT_EQ(app->state().size_set.get(), "standard");
    EXPECT_EQ(app->widgets().preview->findChildren<QLabel*>().size(), 5);
}

// "保持原图比例（补透明边）", off by default: a picture wider than high is stretched to each
// square size, or centred on a transparent square.
TEST_F(Choices, ThePadChoiceKeepsAPicturesProportions) {
    veskaro::RgbaImage wide{60, 20, Bytes(60 * 20 * 4, 0xff)};
    veskaro::testing::write_file(folder / "wide.png", veskaro::testing::write_rgba_png(wide));
    choose(path_of("wide.png"));
    EXPECT_FALSE(app->widgets().pad_choice->isChecked());
    for (const bool pad : {false, true}) {
        if (pad) app->widgets().pad_choice->click();
        EXPECT_EQ(app->state().pad_to_square.get(), pad);
        generate();
        const veskaro::RgbaImage smallest = first_entry("wide.ico");
        ASSERT_EQ(smallest.width, 16u);
        EXPECT_EQ(smallest.pixels[3], pad ? 0 : 0xff) << "the top left corner, pad " << pad;
        EXPECT_GT(smallest.pixels[(8 * 16 + 8) * 4 + 3], 0xf0) << "the middle, pad " << pad;
    }
}

// An icon as the picture: its entries at the icon's sizes are kept, and their tiles marked as
// pictures drawn for their sizes, until "所有尺寸都重新缩放", which only an icon shows, remakes
// them all from the largest entry.
TEST_F(Choices, AnIconAsThePictureKeepsItsEntriesUnlessAllAreRemade) {
    root->show();
    const veskaro::RgbaImage drawn = veskaro::testing::random_picture(16, 16, 8);
    const std::array<veskaro::IconSize, 2> old_sizes{{{16, 16}, {256, 256}}};
    const std::array<Bytes, 2> entries{
        veskaro::icon_bmp_entry(drawn),
        veskaro::testing::write_rgba_png(veskaro::testing::random_picture(256, 256, 9, 4))};
    veskaro::testing::write_file(folder / "old.ico", veskaro::build_ico(old_sizes, entries));
    QCheckBox* resample_all = app->widgets().resample_all_choice;
    EXPECT_FALSE(resample_all->isVisible());
    choose(path_of("old.ico"));
    EXPECT_TRUE(resample_all->isVisible());
    app->model().set_output_name("new");
    const auto tile = [this] { return app->widgets().preview->findChildren<QLabel*>().at(0); };
    for (const bool all : {false, true}) {
        if (all) resample_all->click();
        generate();
        const veskaro::RgbaImage smallest = first_entry("new.ico");
        const veskaro::RgbaImage old_16 = veskaro::icon_entries_at(
            veskaro::build_ico(old_sizes, entries), "old.ico", std::span(old_sizes).first(1))[0];
        EXPECT_EQ(smallest.pixels == old_16.pixels, !all);
        const std::vector<veskaro::IconSize> kept =
            all ? std::vector<veskaro::IconSize>{} : std::vector<veskaro::IconSize>{{16, 16}};
        EXPECT_EQ(app->state().kept_sizes.get(), kept);
        EXPECT_EQ(tile()->toolTip().contains(texts::kept_entry_tooltip), !all)
            << tile()->toolTip().toStdString();
        EXPECT_EQ(shown_pictures(), 5);
    }
    // The old icon is the output only when the user says so: No, the default, leaves it.
    app->model().set_output_name("old");
    const Bytes old_icon = veskaro::build_ico(old_sizes, entries);
    generate();
    EXPECT_EQ(veskaro::testing::read_file(folder / "old.ico"), old_icon);
    ASSERT_FALSE(log->boxes.empty());
    EXPECT_EQ(log->boxes.back().kind, "risky question");
    EXPECT_TRUE(log->boxes.back().text.contains("就是所选的原图标"))
        << log->boxes.back().text.toStdString();
    log->yes_no_answers = {true, false};
    generate();
    EXPECT_EQ(veskaro::testing::read_file(folder / "old.ico"),
              veskaro::testing::read_file(folder / "new.ico"));
    choose(picture("logo.png"));
    EXPECT_FALSE(resample_all->isVisible());
    EXPECT_FALSE(tile()->toolTip().contains(texts::kept_entry_tooltip));
}

// "经典格式（兼容Windows XP）", kept between runs: the sizes below 256 stored as BMP.
TEST_F(Choices, TheClassicLayoutChoiceIsKeptBetweenRuns) {
    choose(picture("logo.png"));
    EXPECT_FALSE(app->widgets().classic_choice->isChecked());
    app->widgets().classic_choice->click();
    generate();
    const Bytes icon = veskaro::testing::read_file(folder / "logo.ico");
    EXPECT_EQ(veskaro::testing::read_u32(icon, veskaro::testing::read_u32(icon, 6 + 12)), 40u)
        << "a BITMAPINFOHEADER";
    restart();
    EXPECT_TRUE(app->widgets().classic_choice->isChecked());
    EXPECT_TRUE(app->state().classic_layout.get());
}

}  // namespace
}  // namespace window_tests
