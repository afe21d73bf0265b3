// A set of pictures, each made into an icon of its own: how it is shown, run, summed up, and
// ended when the window closes.
#include "window/window_fixture.h"

namespace window_tests {
namespace {

class Sets : public WindowTest {};

// A set's long names are each shortened in the path display, keeping their suffixes, rather
// than the list losing its middle.
TEST_F(Sets, ASetsLongNamesEachKeepTheirSuffix) {
    // Longer than any font lets the line show whole, wherever the tests run.
    const std::string long_stem =
        "a picture with a rather long name, drawn for the icon 图标, which no window shows whole "
        "in a line of any font";
    const QStringList chosen = {picture(long_stem + " one.png"), picture(long_stem + " two.png"),
                                picture("short.png")};
    root->show();
    choose(chosen);
    QApplication::processEvents();
    const QString shown = app->widgets().path_label->shown_text();
    ASSERT_TRUE(shown.startsWith("3张图片：")) << shown.toStdString();
    const QStringList names = shown.mid(5).split("、");
    ASSERT_EQ(names.size(), 3) << shown.toStdString();
    for (int k = 0; k < 2; ++k) {
        EXPECT_TRUE(names[k].startsWith("a pi") && names[k].contains(QChar(0x2026)) &&
                    names[k].endsWith(k == 0 ? " one.png" : " two.png"))
            << names[k].toStdString();
    }
    EXPECT_EQ(names[2], "short.png");
    root->hide();
}

// Several pictures chosen in the dialog are a set: the name entry says each icon is named after
// its picture; the set runs on workers, the bar and the status counting the pictures; a picture
// that fails does not stop the others; one box sums up, failures with their reasons, and offers
// the folder; the preview shows the last icon made. One picture chosen again is the one-picture
// form as before.
TEST_F(Sets, ASetMakesEachPictureIntoItsOwnIconAndSumsUp) {
    const QString first = picture("a.png");
    veskaro::testing::write_file(folder / "broken.png", Bytes(100, 'b'));
    const QString broken = path_of("broken.png");
    const QString last = picture("c.png");
    choose(QStringList{first, broken, last});
    EXPECT_EQ(app->state().set_pictures.get(), QStringList({first, broken, last}));
    EXPECT_EQ(app->state().png_path.get(), "");
    EXPECT_EQ(app->state().status_text.get(), "已选择: 3张图片");
    EXPECT_EQ(app->widgets().path_label->text(), "3张图片：a.png、broken.png、c.png");
    EXPECT_EQ(app->widgets().name_entry->text(), "（按各图片的文件名）");
    EXPECT_FALSE(app->widgets().name_entry->isEnabled());
    EXPECT_EQ(app->widgets().output_path_label->text(),
              native(fs::current_path() / veskaro::path_from_utf8("（按各图片的文件名）.ico")));

    log->yes_no_answers.push_back(true);
    gate.shut();
    app->widgets().btn_generate->click();
    EXPECT_FALSE(app->widgets().btn_generate->isEnabled());
    EXPECT_EQ(app->widgets().progress->maximum(), 3) << "the bar counts the pictures";
    ASSERT_TRUE(gate.job_waiting());
    app->show_about();  // the window answers while the set runs
    EXPECT_EQ(log->boxes.size(), 1u);
    log->boxes.clear();
    gate.open();
    wait_until_idle();

    QStringList progress, names;
    for (const QString& status : statuses) {
        if (!status.startsWith("正在生成 ")) continue;
        progress << status.section("：", 0, 0);
        names << status.section("：", 1);
    }
    EXPECT_EQ(progress, QStringList({"正在生成 1/3", "正在生成 2/3", "正在生成 3/3"}));
    names.sort();
    EXPECT_EQ(names, QStringList({"a.png", "broken.png", "c.png"}));
    EXPECT_EQ(statuses.back(), "生成结束：2个成功，1个失败");
    ASSERT_EQ(log->boxes.size(), 2u);
    EXPECT_EQ(log->boxes[0].kind, "warning");
    EXPECT_EQ(log->boxes[0].title, "部分图片生成失败");
    const QString expected_start =
        "已生成2个ICO文件，1张图片失败：\n\n文件夹：" + native(fs::current_path()) +
        "\n包含尺寸：16×16、32×32、48×48、64×64、128×128\n\n- broken.png：无法读取图片文件";
    EXPECT_TRUE(log->boxes[0].text.startsWith(expected_start)) << log->boxes[0].text.toStdString();
    EXPECT_EQ(log->boxes[1], (ShownBox{"question", "打开文件夹", "是否打开文件所在文件夹？"}));
    EXPECT_EQ(log->opened_folders, std::vector<QString>{native(fs::current_path())});
    EXPECT_TRUE(idle());
    EXPECT_EQ(icon_files(), (std::vector<std::string>{"a.ico", "c.ico"}));
    for (const char* icon : {"a.ico", "c.ico"}) {
        EXPECT_EQ(veskaro::testing::read_u16(veskaro::testing::read_file(folder / icon), 4), 5u);
    }
    EXPECT_EQ(shown_pictures(), 5) << "the last icon made";

    choose(first);
    EXPECT_TRUE(app->state().set_pictures.get().isEmpty());
    EXPECT_EQ(app->state().png_path.get(), first);
    EXPECT_EQ(app->state().status_text.get(), "已选择: a.png");
    EXPECT_EQ(app->widgets().name_entry->text(), "a");
    EXPECT_TRUE(app->widgets().name_entry->isEnabled());
    EXPECT_EQ(app->widgets().path_label->text(), first);
    EXPECT_EQ(shown_pictures(), 0);
}

// What the picture gave the icon: in the status bar after a job, in a set's summary for each
// picture; the success box says what it always says.
TEST_F(Sets, TheStatusAndASetsSummaryTellWhatThePictureGave) {
    const QString stretched = QStringLiteral(
        "图片是 60×40 像素，不是正方形，已拉伸成正方形（不想拉伸，请勾选“保持原图比例”）");
    const QString enlarged = QStringLiteral(
        "图片只有 60×40 像素，48×48、64×64、128×128 是放大而成的，会发虚；请换用更大的图片或SVG");
    choose(QStringList{picture("large.png", 128, 128), picture("small.png")});
    log->yes_no_answers.push_back(false);
    generate();
    EXPECT_EQ(app->state().status_text.get(), "生成完成！2个ICO文件");
    ASSERT_EQ(log->boxes.size(), 2u);
    EXPECT_EQ(log->boxes[0].text, "✅ 已生成2个ICO文件！\n\n文件夹：" + native(fs::current_path()) +
                                      "\n包含尺寸：16×16、32×32、48×48、64×64、128×128"
                                      "\n\n注意：\n- small.png：" +
                                      stretched + "\n- small.png：" + enlarged);

    // Shown whole: the status bar takes the lines it needs, and the window grows for them (here
    // from a height that leaves the content no spare room).
    root->show();
    root->resize(root->width(), 300);
    QApplication::processEvents();
    const ElidingLabel* status_label = app->widgets().status_label;
    const int one_line = status_label->height();
    for (const bool pad : {false, true}) {
        SCOPED_TRACE(pad ? "padded" : "stretched");
        if (pad) app->widgets().pad_choice->click();
        choose(path_of("small.png"));
        log->boxes.clear();
        log->yes_no_answers.push_back(false);
        const int height_before = root->height();
        generate();
        QApplication::processEvents();
        EXPECT_EQ(status_label->shown_text(), status_label->text());
        EXPECT_GE(status_label->shown_lines().size(), 2);
        EXPECT_GT(status_label->height(), one_line);
        EXPECT_EQ(root->height() - height_before, status_label->height() - one_line);
        const auto file_size = fs::file_size(folder / "small.ico");
        const QString done =
            "生成完成！5个尺寸，大小: " + texts::kilobytes_text(file_size) + " KB；";
        EXPECT_EQ(app->state().status_text.get(),
                  pad ? done +
                            "图片只有 60×40 像素，64×64、128×128 是放大而成的，会发虚；请换用更大"
                            "的图片或SVG"
                      : done + stretched + "；" + enlarged);
        ASSERT_FALSE(log->boxes.empty());
        EXPECT_EQ(log->boxes[0].text,
                  "✅ ICO文件已生成成功！\n\n文件名：small.ico\n"
                  "包含尺寸：16×16、32×32、48×48、64×64、128×128\n文件大小：" +
                      QString::number(file_size) + " 字节");
        // The next status is one line again.
        choose(path_of("small.png"));
        QApplication::processEvents();
        EXPECT_EQ(status_label->height(), one_line);
    }
    root->hide();
}

// A set of which nothing could be made: the error box lists every failure, and no folder is
// offered.
TEST_F(Sets, ASetOfWhichNothingIsMadeOffersNoFolder) {
    veskaro::testing::write_file(folder / "x.png", Bytes(100, 'x'));
    veskaro::testing::write_file(folder / "y.png", Bytes(100, 'y'));
    choose(QStringList{path_of("x.png"), path_of("y.png")});
    generate();
    EXPECT_EQ(app->state().status_text.get(), "生成结束：0个成功，2个失败");
    ASSERT_EQ(log->boxes.size(), 1u);
    EXPECT_EQ(log->boxes[0].kind, "error");
    EXPECT_EQ(log->boxes[0].title, "生成失败");
    EXPECT_TRUE(log->boxes[0].text.startsWith("❌ 2张图片都没有生成ICO文件："));
    EXPECT_TRUE(log->boxes[0].text.contains("\n- x.png：") &&
                log->boxes[0].text.contains("\n- y.png："))
        << log->boxes[0].text.toStdString();
    EXPECT_TRUE(icon_files().empty());
}

// Closing the window while a set runs ends the program at once; the pictures already started
// are finished whole, no further one is started, and nothing of a file is left.
TEST_F(Sets, ClosingDuringASetEndsTheProgramAndStartsNoFurtherPicture) {
    const int count = static_cast<int>(std::max(1u, std::thread::hardware_concurrency())) + 2;
    QStringList pictures;
    for (int k = 0; k < count; ++k) pictures << picture(std::to_string(k) + ".png");
    choose(pictures);
    ASSERT_NO_FATAL_FAILURE(close_during_job());
    ASSERT_TRUE(gate.sets_ended()) << "the set, left to run in this process, never ended";

    const int started = gate.pictures_started();
    EXPECT_LT(started, count);
    const std::vector<std::string> icons = icon_files();
    EXPECT_EQ(static_cast<int>(icons.size()), started);
    for (const std::string& icon : icons) {
        EXPECT_EQ(veskaro::testing::read_u16(veskaro::testing::read_file(folder / icon), 4), 5u)
            << icon;
    }
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder.path())) ++files;
    EXPECT_EQ(files, pictures.size() + icons.size()) << "no temporary file is left";
    QApplication::processEvents();
    EXPECT_TRUE(log->boxes.empty()) << "a report of a window that is gone was shown";
}

}  // namespace
}  // namespace window_tests
