// Choosing the picture, or a set of them: the file dialog, drops, the command line, the box
// beside the tiles, and where the icon will go.
#include "window/window_fixture.h"

namespace window_tests {
namespace {

class ChoosingPictures : public WindowTest {};

TEST_F(ChoosingPictures, ChoosingAFileFillsPathStatusAndName) {
    app->model().set_output_name("typed by hand");
    const QString path = picture("my.logo.png");
    choose(path);
    EXPECT_EQ(log->dialog_requests,
              std::vector<QString>{"选择PNG图像文件|" + texts::file_dialog_filters() + "|several"});
    EXPECT_EQ(app->state().png_path.get(), path);
    EXPECT_EQ(app->state().status_text.get(), "已选择: my.logo.png");
    EXPECT_EQ(app->state().output_name.get(), "my.logo");
    EXPECT_EQ(app->widgets().path_label->text(), path);

    choose("");  // cancelled
    EXPECT_EQ(app->state().png_path.get(), path);
    EXPECT_EQ(app->state().status_text.get(), "已选择: my.logo.png");
    EXPECT_EQ(app->state().output_name.get(), "my.logo");
}

// The chosen picture shows beside the tiles as soon as it is read, drawn through the core as a
// job would, whatever its format, with its size and format under it; a file the job would refuse
// says so at once, in the core's words, and a set or another choice leaves nothing of it.
TEST_F(ChoosingPictures, ChoosingAPictureShowsItWithItsSizeAndFormat) {
    SourcePicture* shown = app->widgets().source_picture;
    EXPECT_FALSE(shown->isVisible());
    // A wide picture of one opaque colour: an SVG where the build draws SVG, else a PNG.
#if VESKARO_HAVE_SVG
    const std::string svg =
        "<svg xmlns='http://www.w3.org/2000/svg' width='90' height='30'>"
        "<rect width='90' height='30' fill='#3498db'/></svg>";
    veskaro::testing::write_file(folder / "wide.svg", Bytes(svg.begin(), svg.end()));
    const QString wide = path_of("wide.svg");
    const QString wide_caption = "90×30 SVG";
#else
    veskaro::RgbaImage opaque{90, 30, {}};
    for (int k = 0; k < 90 * 30; ++k)
        opaque.pixels.insert(opaque.pixels.end(), {52, 152, 219, 255});
    veskaro::testing::write_file(folder / "wide.png", veskaro::testing::write_rgba_png(opaque));
    const QString wide = path_of("wide.png");
    const QString wide_caption = "90×30 PNG";
#endif
    veskaro::testing::write_file(folder / "broken.png", Bytes(100, 'b'));
    // Its header whole, its pixels cut off: refused once the rows are read.
    const Bytes whole =
        veskaro::testing::write_rgba_png(veskaro::testing::random_picture(50, 50, 3, 4));
    veskaro::testing::write_file(folder / "cut.png", Bytes(whole.begin(), whole.begin() + 60));
    struct Case {
        QString path;
        QString caption;
        bool pictured;
    };
    const Case cases[] = {
        {picture("photo.png", 300, 200), "300×200 PNG", true},
        {wide, wide_caption, true},
        {path_of("broken.png"), texts::picture_unreadable, false},
        {path_of("cut.png"), texts::picture_unreadable, false},
    };
    root->show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        choose(c.path);
        EXPECT_TRUE(shown->isVisible());
        ASSERT_TRUE(wait_for([&] {
            return shown->caption() == texts::picture_unreadable ||
                   (shown->caption() != texts::picture_reading && shown->shows_picture());
        })) << "saw: "
            << shown->caption().toStdString();
        EXPECT_EQ(shown->caption(), c.caption) << app->state().status_text.get().toStdString();
        EXPECT_EQ(shown->shows_picture(), c.pictured);
        if (!c.pictured) {
            // The reason is the job's own, said before any job runs.
            EXPECT_TRUE(app->state().status_text.get().startsWith("无法读取图片文件"))
                << app->state().status_text.get().toStdString();
            EXPECT_TRUE(app->state().status_text.get().contains(QFileInfo(c.path).fileName()));
            EXPECT_EQ(shown->toolTip(), app->state().status_text.get());
        }
    }
    // A non-square picture keeps its proportions in the box: drawn padded, its top rows clear.
    choose(wide);
    ASSERT_TRUE(wait_for([&] { return shown->shows_picture(); }));
    const QImage drawn = shown->findChildren<QLabel*>().front()->pixmap().toImage();
    EXPECT_EQ(qAlpha(drawn.pixel(drawn.width() / 2, 2)), 0);
    EXPECT_EQ(qAlpha(drawn.pixel(drawn.width() / 2, drawn.height() / 2)), 255);

    choose(QStringList{wide, path_of("photo.png")});
    EXPECT_FALSE(shown->isVisible()) << "a set";
    root->hide();
}

// A drag from a file manager, dropped on the window or on the name entry (which takes dragged
// text of its own): one file is chosen as the dialog would choose it; several, or a folder (its
// pictures, by their names, none of its subfolders), are chosen as a set, whose icons are named
// after their pictures.
TEST_F(ChoosingPictures, DroppingFilesChoosesOneOrASet) {
    const QString first = picture("dropped.png");
    const QString second = picture("other.png");
    fs::create_directory(folder / "inner");
    picture("inner/deeper.png");
    veskaro::testing::write_file(folder / "notes.txt", Bytes(20, 'n'));
    const QString folder_path = QString::fromStdString(veskaro::path_to_utf8(folder.path()));
    struct DropCase {
        const char* name;
        QStringList paths;
        QStringList chosen;  // one picture, or a set
    };
    const DropCase cases[] = {
        {"two files", {second, first}, {second, first}},
        {"a folder", {folder_path}, {first, second}},
        {"one file", {first}, {first}},
    };
    auto* name_entry = root->findChild<QLineEdit*>();
    for (QWidget* target : {static_cast<QWidget*>(root.get()), static_cast<QWidget*>(name_entry)}) {
        for (const DropCase& drop_case : cases) {
            app->model().set_output_name("typed by hand");
            log->boxes.clear();
            QList<QUrl> urls;
            for (const QString& path : drop_case.paths) urls << QUrl::fromLocalFile(path);
            QMimeData data;
            data.setUrls(urls);
            data.setText(drop_case.paths.join('\n'));
            EXPECT_TRUE(drag_and_drop(target, data, Qt::CopyAction | Qt::MoveAction))
                << drop_case.name;
            QApplication::processEvents();
            EXPECT_TRUE(log->boxes.empty()) << drop_case.name;
            if (drop_case.chosen.size() == 1) {
                EXPECT_EQ(app->state().png_path.get(), first);
                EXPECT_TRUE(app->state().set_pictures.get().isEmpty());
                EXPECT_EQ(app->state().status_text.get(), "已选择: dropped.png");
                EXPECT_EQ(app->state().output_name.get(), "dropped");
                EXPECT_TRUE(name_entry->isEnabled());
            } else {
                EXPECT_EQ(app->state().png_path.get(), "") << drop_case.name;
                EXPECT_EQ(app->state().set_pictures.get(), drop_case.chosen) << drop_case.name;
                EXPECT_EQ(app->state().status_text.get(), "已选择: 2张图片");
                EXPECT_EQ(app->state().output_name.get(), "typed by hand");
                EXPECT_EQ(name_entry->text(), "（按各图片的文件名）");
                EXPECT_FALSE(name_entry->isEnabled());
            }
        }
    }
    EXPECT_EQ(name_entry->text(), "dropped");

    // What is not a local file is not taken by the window; dragged text still goes into the
    // entry.
    QMimeData web;
    web.setUrls({QUrl("https://example.org/logo.png")});
    EXPECT_FALSE(drag_and_drop(root.get(), web, Qt::CopyAction));
    QMimeData text;
    text.setText("_v2");
    EXPECT_TRUE(drag_and_drop(name_entry, text, Qt::CopyAction));
    EXPECT_EQ(app->state().output_name.get(), "dropped_v2");
    EXPECT_EQ(app->state().png_path.get(), first);
    EXPECT_TRUE(log->boxes.empty());
}

// The files a drag carries, counted each time the window asks for them.
class CountedFiles : public QMimeData {
  public:
    mutable int asked = 0;

  protected:
    QVariant retrieveData(const QString& type, QMetaType meta_type) const override {
        if (type == "text/uri-list") ++asked;
        return QMimeData::retrieveData(type, meta_type);
    }
};

// A drag's files come from another program, a round trip each time they are asked for, which a
// busy program can take long to answer: the window asks when the drag enters and at the drop,
// not at each of the moves between.
TEST_F(ChoosingPictures, ADragsFilesAreAskedForOnEnteringAndOnTheDrop) {
    const QString path = picture("dragged.png");
    CountedFiles data;
    data.setUrls({QUrl::fromLocalFile(path)});
    const QPointF at(root->width() / 2, root->height() - 40);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(root.get(), &enter);
    ASSERT_TRUE(enter.isAccepted());
    for (int move = 0; move < 20; ++move) {
        QDragMoveEvent over(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(root.get(), &over);
        EXPECT_TRUE(over.isAccepted()) << move;
    }
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(root.get(), &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(data.asked, 2);
    EXPECT_EQ(app->state().png_path.get(), path);
}

// `veskaro FILE`, as a file manager's "Open with" runs it, from the folder it runs in.
TEST_F(ChoosingPictures, APictureNamedAtStartUpIsChosen) {
    const QString path = picture("图标 one.png");
    app->model().open_paths({"图标 one.png"});
    EXPECT_EQ(app->state().png_path.get(), path);
    EXPECT_EQ(app->state().status_text.get(), "已选择: 图标 one.png");
    EXPECT_EQ(app->state().output_name.get(), "图标 one");
    QApplication::processEvents();
    EXPECT_TRUE(log->boxes.empty());

    app->model().open_paths({""});
    QApplication::processEvents();
    ASSERT_EQ(log->boxes.size(), 1u);
    EXPECT_EQ(log->boxes[0].title, "错误");
    EXPECT_EQ(app->state().png_path.get(), path);
}

// `veskaro A B` and `veskaro FOLDER` choose a set, as a drop does; a folder without pictures is
// said to have none.
TEST_F(ChoosingPictures, SeveralPicturesOrAFolderNamedAtStartUpAreASet) {
    const QString a = picture("a.png");
    const QString b = picture("b.png");
    app->model().open_paths({"a.png", "b.png"});
    EXPECT_EQ(app->state().set_pictures.get(), QStringList({a, b}));
    fs::create_directory(folder / "one");
    const QString inside = picture("one/only.png");
    app->model().open_paths({"one"});
    EXPECT_EQ(app->state().set_pictures.get(), QStringList{inside}) << "a folder is a set";
    QApplication::processEvents();
    EXPECT_TRUE(log->boxes.empty());

    fs::create_directory(folder / "empty");
    app->model().open_paths({"empty"});
    QApplication::processEvents();
    ASSERT_EQ(log->boxes.size(), 1u);
    EXPECT_EQ(log->boxes[0].title, "错误");
    EXPECT_TRUE(log->boxes[0].text.startsWith("所选的文件和文件夹里没有可以转换的图片"));
    EXPECT_EQ(app->state().set_pictures.get(), QStringList{inside});
}

// The whole path the icon goes to is shown (shortened in the middle when long, whole in its
// tooltip); "更改位置…" chooses its folder, which stays chosen at the next start while it exists.
TEST_F(ChoosingPictures, TheOutputPathIsShownAndItsFolderChosenAndRemembered) {
    root->show();
    const ElidingLabel* shown = app->widgets().output_path_label;
    EXPECT_EQ(shown->text(), native(fs::current_path() / "my_icon.ico"));
    EXPECT_EQ(shown->toolTip(), shown->text());
    app->model().set_output_name("icons/app");
    EXPECT_EQ(shown->text(), native(fs::current_path() / "icons" / "app.ico"));

    const fs::path chosen = folder.path() / "chosen folder";
    fs::create_directory(chosen);
    log->folder_choices.push_back(native(chosen));
    app->widgets().btn_change_folder->click();
    EXPECT_EQ(log->dialog_requests.back(), "选择保存ICO文件的文件夹|" + native(fs::current_path()));
    EXPECT_EQ(shown->text(), native(chosen / "icons" / "app.ico"));
    app->widgets().btn_change_folder->click();  // cancelled
    EXPECT_EQ(shown->text(), native(chosen / "icons" / "app.ico"));

    choose(picture("p.png"));
    EXPECT_EQ(shown->text(), native(chosen / "p.ico"));
    generate();
    EXPECT_TRUE(fs::exists(chosen / "p.ico"));
    ASSERT_FALSE(log->boxes.empty());
    EXPECT_TRUE(log->boxes[0].text.contains("\n文件名：" + native(chosen / "p.ico") + "\n"))
        << log->boxes[0].text.toStdString();

    const QString long_name = QString("很长的图标名称").repeated(30);
    app->model().set_output_name(long_name);
    QApplication::processEvents();
    EXPECT_TRUE(shown->shown_text().contains("…") && shown->shown_text().endsWith(".ico"))
        << shown->shown_text().toStdString();
    EXPECT_EQ(shown->toolTip(),
              native(chosen / veskaro::path_from_utf8(long_name.toStdString() + ".ico")));
    root->hide();

    restart();
    EXPECT_EQ(app->widgets().output_path_label->text(), native(chosen / "my_icon.ico"));
    fs::remove_all(chosen);
    restart();
    EXPECT_EQ(app->widgets().output_path_label->text(), native(fs::current_path() / "my_icon.ico"))
        << "a folder that is gone is no longer chosen";
}

// Started in the program's own folder (the Start menu, a desktop launcher), the window puts each
// icon beside its picture unless a folder is chosen; until a picture is chosen it says so.
TEST_F(ChoosingPictures, InTheProgramsFolderTheIconGoesBesideItsPicture) {
    restart(folder.path());
    const ElidingLabel* shown = app->widgets().output_path_label;
    EXPECT_EQ(shown->text(),
              "（所选图片所在的文件夹）" + QString(QDir::separator()) + "my_icon.ico");
    fs::create_directory(folder / "pictures");
    choose(picture("pictures/logo.png"));
    EXPECT_EQ(shown->text(), native(folder.path() / "pictures" / "logo.ico"));
    generate();
    EXPECT_EQ(icon_files(), std::vector<std::string>{native_string("pictures/logo.ico")});
    EXPECT_TRUE(log->boxes[0].text.contains(
        "\n文件名：" + native(folder.path() / "pictures" / "logo.ico") + "\n"));

    choose(QStringList{path_of("pictures/logo.png"), picture("pictures/other.png")});
    EXPECT_EQ(shown->text(), native(folder.path() / "pictures" /
                                    veskaro::path_from_utf8("（按各图片的文件名）.ico")));
}

}  // namespace
}  // namespace window_tests
