// A picture of one's own for one size of the icon, chosen on its tile or dropped there.
#include "window/window_fixture.h"

namespace window_tests {
namespace {

class HandDrawnSizes : public WindowTest {};

// Before any job each size has its empty tile; a right-click on one offers a picture of one's
// own for it, as does a drop onto it. The tile is marked, the next job puts the picture there (a
// larger one resampled, which the status bar says), and the mark can be taken away. Such
// pictures belong to one picture: another, or a set, drops them.
TEST_F(HandDrawnSizes, APictureDrawnForASizeTakesItsPlace) {
    root->show();
    QApplication::processEvents();
    const auto tile = [this](int k) {
        return app->widgets().preview->findChildren<QLabel*>().at(k);
    };
    ASSERT_EQ(app->widgets().preview->findChildren<QLabel*>().size(), 5);
    EXPECT_TRUE(tile(0)->toolTip().startsWith("16×16 像素\n")) << tile(0)->toolTip().toStdString();
    EXPECT_EQ(shown_pictures(), 0);

    const veskaro::RgbaImage drawn = veskaro::testing::random_picture(16, 16, 21);
    veskaro::testing::write_file(folder / "logo-16.png", veskaro::testing::write_rgba_png(drawn));
    log->file_choices.push_back({path_of("logo-16.png")});
    QMenu* menu = tile_menu(tile(0));
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text(), "用自己的图片代替16×16…");
    menu->actions()[0]->trigger();
    menu->close();
    EXPECT_EQ(log->dialog_requests.back(), "选择代替16×16的图片|" + texts::file_dialog_filters());
    EXPECT_EQ(app->state().hand_drawn.get(),
              (std::vector<HandDrawnChoice>{{{16, 16}, path_of("logo-16.png")}}));
    EXPECT_EQ(app->state().status_text.get(), "16×16 将使用自己的图片: logo-16.png");
    EXPECT_TRUE(tile(0)->toolTip().endsWith("使用自己的图片：" + path_of("logo-16.png")));
    // The tile shows the picture itself, pixel for pixel, before any job.
    ASSERT_TRUE(wait_for([&] { return !tile(0)->pixmap().isNull(); })) << "no picture on the tile";
    EXPECT_EQ(tile(0)->pixmap().toImage(), QPixmap::fromImage(to_qimage(drawn)).toImage());
    EXPECT_EQ(shown_pictures(), 1);

    const QString larger = picture("logo-32.png", 40, 40);
    QMimeData dropped;
    dropped.setUrls({QUrl::fromLocalFile(larger)});
    EXPECT_TRUE(drag_and_drop(tile(1), dropped, Qt::CopyAction));
    EXPECT_EQ(app->state().hand_drawn.get().size(), 2u);
    EXPECT_TRUE(tile(1)->toolTip().endsWith(larger)) << tile(1)->toolTip().toStdString();
    // A larger one, drawn for the size as the job will: at the size's pixels.
    ASSERT_TRUE(wait_for([&] { return !tile(1)->pixmap().isNull(); }));
    EXPECT_EQ(tile(1)->pixmap().size(), QSize(32, 32));

    // Chosen before the picture, they are the picture's.
    choose(picture("logo.png", 90, 70));
    EXPECT_EQ(app->state().hand_drawn.get().size(), 2u);
    generate();
    EXPECT_TRUE(app->state().status_text.get().contains("；为 32×32 准备的图片"))
        << app->state().status_text.get().toStdString();
    EXPECT_TRUE(app->state().status_text.get().contains("已缩放到 32×32"));
    const Bytes icon = veskaro::testing::read_file(folder / "logo.ico");
    const veskaro::RgbaImage written =
        veskaro::decode_picture(std::span(icon).subspan(veskaro::testing::read_u32(icon, 6 + 12),
                                                        veskaro::testing::read_u32(icon, 6 + 8)),
                                "entry");
    ASSERT_EQ(written.pixels.size(), drawn.pixels.size());
    for (std::size_t k = 0; k < drawn.pixels.size(); k += 4) {
        ASSERT_EQ(written.pixels[k + 3], drawn.pixels[k + 3]) << "pixel " << k / 4;
        if (drawn.pixels[k + 3] == 0) continue;
        ASSERT_TRUE(std::equal(drawn.pixels.begin() + k, drawn.pixels.begin() + k + 3,
                               written.pixels.begin() + k))
            << "pixel " << k / 4;
    }
    EXPECT_EQ(shown_pictures(), 5);

    menu = tile_menu(tile(0));
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[1]->text(), "不再使用自己的图片");
    menu->actions()[1]->trigger();
    menu->close();
    EXPECT_EQ(app->state().hand_drawn.get().size(), 1u);
    EXPECT_EQ(app->state().status_text.get(), "16×16 将由原图缩放生成");
    EXPECT_FALSE(tile(0)->toolTip().contains("使用自己的图片"));

    choose(picture("another.png"));
    EXPECT_TRUE(app->state().hand_drawn.get().empty()) << "another picture";
    choose(QStringList{path_of("logo.png"), path_of("another.png")});
    menu = tile_menu(tile(0));
    ASSERT_NE(menu, nullptr);
    EXPECT_FALSE(menu->actions()[0]->isEnabled()) << "a set makes each picture alone";
    menu->close();
    EXPECT_TRUE(drag_and_drop(tile(0), dropped, Qt::CopyAction));
    EXPECT_EQ(app->state().png_path.get(), larger) << "dropped on a tile, it is chosen";
    EXPECT_TRUE(app->state().hand_drawn.get().empty());
    root->hide();
}

}  // namespace
}  // namespace window_tests
