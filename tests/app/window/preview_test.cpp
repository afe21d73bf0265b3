// The strip of tiles under the progress bar: the icon as written, and only under the picture it
// was made from.
#include "window/window_fixture.h"

namespace window_tests {
namespace {

class Preview : public WindowTest {};

// After a success the strip shows the file's own pictures, left to right, at their real size;
// a new choice or a new job clears it, and a failure leaves it empty.
TEST_F(Preview, ThePreviewShowsTheIconAsWritten) {
    const auto tiles = [this] { return app->widgets().preview->findChildren<QLabel*>(); };
    const auto pictures_shown = [this] { return shown_pictures(); };
    root->show();
    choose(picture("p.png", 90, 70));
    EXPECT_EQ(pictures_shown(), 0);
    const int strip_height = app->widgets().preview->height();
    generate();
    QApplication::processEvents();  // the tiles are laid out

    const Bytes icon = veskaro::testing::read_file(folder / "p.ico");
    ASSERT_EQ(tiles().size(), static_cast<qsizetype>(veskaro::ICON_SIZES.size()));
    for (std::size_t i = 0; i < veskaro::ICON_SIZES.size(); ++i) {
        const std::size_t entry = 6 + 16 * i;
        const veskaro::RgbaImage written = veskaro::decode_picture(
            std::span(icon).subspan(veskaro::testing::read_u32(icon, entry + 12),
                                    veskaro::testing::read_u32(icon, entry + 8)),
            "entry");
        const QImage expected(written.pixels.data(), static_cast<int>(written.width),
                              static_cast<int>(written.height), static_cast<int>(written.width) * 4,
                              QImage::Format_RGBA8888);
        QLabel* tile = tiles()[static_cast<qsizetype>(i)];
        const QSize size(static_cast<int>(veskaro::ICON_SIZES[i].width),
                         static_cast<int>(veskaro::ICON_SIZES[i].height));
        EXPECT_EQ(tile->pixmap().size(), size) << i;
        EXPECT_EQ(tile->pixmap().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
                  expected.convertToFormat(QImage::Format_ARGB32_Premultiplied))
            << i;
        EXPECT_EQ(tile->toolTip(), QString("%1×%2 像素").arg(size.width()).arg(size.height()));
        const qreal ratio = tile->devicePixelRatioF();
        EXPECT_GE(tile->contentsRect().width() * ratio, size.width());
        // Around the picture, the checkerboard's squares are whole screen pixels of its two
        // colours at any scale factor, never a blend of them at a square's edge: its pattern is
        // made at the screen's resolution (one made of logical pixels is scaled on an X server
        // with its squares' edges blended), and drawn without a blend.
        const QPixmap pattern = tile->palette().brush(QPalette::Window).texture();
        EXPECT_EQ(pattern.devicePixelRatio(), ratio);
        EXPECT_EQ(pattern.width(), 2 * std::lround(8 * ratio));
        const QImage drawn = tile->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QRect inside = QRect(QPoint(0, 0), drawn.size()).adjusted(3, 3, -3, -3);  // no frame
        const QRect picture_area(
            QPoint((drawn.width() - size.width()) / 2, (drawn.height() - size.height()) / 2), size);
        int blended = 0;
        for (int y = inside.top(); y <= inside.bottom(); ++y) {
            for (int x = inside.left(); x <= inside.right(); ++x) {
                if (picture_area.adjusted(-1, -1, 1, 1).contains(x, y)) continue;
                const QRgb pixel = drawn.pixel(x, y);
                if (pixel != qRgb(0xff, 0xff, 0xff) && pixel != qRgb(0xe5, 0xe8, 0xea)) ++blended;
            }
        }
        EXPECT_EQ(blended, 0) << "of the checkerboard's pixels of tile " << i << " at scale "
                              << ratio;
        if (i > 0) {
            const QLabel* left = tiles()[static_cast<qsizetype>(i) - 1];
            EXPECT_LT(left->geometry().right(), tile->x());
            EXPECT_EQ(left->geometry().bottom(), tile->geometry().bottom());
        }
    }
    EXPECT_EQ(app->widgets().preview->height(), strip_height) << "showing moves nothing";

    choose(picture("q.png"));
    EXPECT_EQ(pictures_shown(), 0) << "a new choice";
    generate();
    EXPECT_EQ(pictures_shown(), 5);
    app->widgets().btn_generate->click();
    EXPECT_EQ(pictures_shown(), 0) << "a new job";
    wait_until_idle();
    EXPECT_EQ(pictures_shown(), 5);
    veskaro::testing::write_file(folder / "broken.png", Bytes(100, 'b'));
    choose(QString::fromStdString(veskaro::path_to_utf8(folder / "broken.png")));
    generate();
    EXPECT_EQ(pictures_shown(), 0) << "a failure";
    EXPECT_EQ(tiles().size(), 5) << "the tiles of the sizes stay, empty";
    root->hide();
}

// A picture chosen while a job runs is not the one the finished icon was made from: the strip
// under it stays clear, and the success box still names the file written. Choosing the same
// picture again leaves it the picture of the icon.
TEST_F(Preview, ThePreviewBelongsToThePictureShownAboveIt) {
    const QString first = picture("first.png");
    const QString second = picture("second.png");
    const std::pair<QString, bool> cases[] = {{second, false}, {first, true}};
    for (const auto& [chosen_during_job, preview_shown] : cases) {
        choose(first);
        log->boxes.clear();
        gate.shut();
        app->widgets().btn_generate->click();
        choose(chosen_during_job);
        gate.open();
        wait_until_idle();
        EXPECT_EQ(shown_pictures(), preview_shown ? 5 : 0) << chosen_during_job.toStdString();
        ASSERT_FALSE(log->boxes.empty());
        EXPECT_TRUE(log->boxes[0].text.contains("\n文件名：first.ico\n"))
            << log->boxes[0].text.toStdString();
        EXPECT_EQ(app->state().png_path.get(), chosen_during_job);
    }
}

}  // namespace
}  // namespace window_tests
