// A job for one picture: its stages and report, every way it fails, the questions before it
// replaces a file, and closing the window while it runs.
#include "window/window_fixture.h"

namespace window_tests {
namespace {

class Jobs : public WindowTest {};

TEST_F(Jobs, AClickWithoutAPictureOnlyShowsTheErrorBox) {
    app->widgets().btn_generate->click();
    QApplication::processEvents();
    EXPECT_EQ(log->boxes, (std::vector<ShownBox>{{"error", "错误", "请先选择PNG文件！"}}));
    EXPECT_TRUE(idle());
    EXPECT_TRUE(statuses.empty());
    EXPECT_TRUE(icon_files().empty());
}

TEST_F(Jobs, ASuccessfulJobReportsAndOffersTheFolder) {
    choose(picture("图 标.png", 128, 128));
    app->model().set_output_name("\u3000 app  ");
    log->yes_no_answers.push_back(true);

    app->widgets().btn_generate->click();
    EXPECT_FALSE(app->widgets().btn_generate->isEnabled());
    EXPECT_TRUE(app->widgets().btn_generate->styleSheet().contains("#95a5a6"));
    EXPECT_EQ(app->widgets().progress->maximum(), 0) << "the bar moves while the job runs";
    wait_until_idle();

    const auto file_size = fs::file_size(folder / "app.ico");
    const QString kb = texts::kilobytes_text(file_size);
    EXPECT_EQ(statuses,
              (std::vector<QString>{"已选择: 图 标.png", "正在生成ICO文件...", "正在处理PNG图像...",
                                    "正在创建5个尺寸...", "正在合并为ICO文件...",
                                    "生成完成！5个尺寸，大小: " + kb + " KB"}));
    EXPECT_EQ(log->boxes,
              (std::vector<ShownBox>{{"information", "生成成功！",
                                      "✅ ICO文件已生成成功！\n\n文件名：app.ico\n"
                                      "包含尺寸：16×16、32×32、48×48、64×64、128×128\n文件大小：" +
                                          QString::number(file_size) + " 字节"},
                                     {"question", "打开文件夹", "是否打开文件所在文件夹？"}}));
    EXPECT_EQ(
        log->opened_folders,
        std::vector<QString>{QString::fromStdString(veskaro::path_to_utf8(fs::current_path()))});
    EXPECT_TRUE(idle());

    const Bytes icon = veskaro::testing::read_file(folder / "app.ico");
    EXPECT_EQ(veskaro::testing::read_u16(icon, 4), 5u);
    EXPECT_EQ(icon_files(), std::vector<std::string>{"app.ico"});
}

TEST_F(Jobs, TheOutputNameBecomesTheFileName) {
    fs::create_directory(folder / "icons");
    const std::pair<QString, std::string> cases[] = {
        {"", "output.ico"},         {"\u3000\t ", "output.ico"},    {"my app", "my app.ico"},
        {"app.ico", "app.ico.ico"}, {"icons/app", "icons/app.ico"},
    };
    choose(picture("p.png"));
    for (const auto& [name, file] : cases) {
        log->boxes.clear();
        app->model().set_output_name(name);
        generate();
        EXPECT_TRUE(fs::exists(folder / file)) << file;
        ASSERT_FALSE(log->boxes.empty());
        EXPECT_TRUE(log->boxes[0].text.contains("\n文件名：" + QString::fromStdString(file) + "\n"))
            << log->boxes[0].text.toStdString();
    }
}

TEST_F(Jobs, AnExistingFileIsReplacedAndMeasuredAnew) {
    // An icon, so no question comes first: a large one of random pixels.
    const std::vector<veskaro::IconSize> large{{256, 256}};
    veskaro::write_ico_file(
        folder / "app.ico", large,
        std::vector<Bytes>{veskaro::encode_png(veskaro::testing::random_picture(256, 256, 9))});
    ASSERT_GT(fs::file_size(folder / "app.ico"), 200000u);
    choose(picture("p.png"));
    app->model().set_output_name("app");
    generate();
    const auto file_size = fs::file_size(folder / "app.ico");
    EXPECT_LT(file_size, 200000u);
    EXPECT_TRUE(log->boxes[0].text.endsWith("文件大小：" + QString::number(file_size) + " 字节"));
}

// An output that exists and is not an icon file is replaced only when the user says Yes to the
// question, whose default is No; a No starts no job. An icon is replaced without a question.
// In a set, one question for all such outputs; a No leaves those pictures unmade, with the
// reason, and makes the others.
TEST_F(Jobs, AnOutputThatIsNotAnIconIsReplacedOnlyWhenTheUserSaysYes) {
    const Bytes document(300, 'd');
    veskaro::testing::write_file(folder / "app.ico", document);
    choose(picture("p.png"));
    app->model().set_output_name("app");
    statuses.clear();
    app->widgets().btn_generate->click();  // no answer: No
    const ShownBox question{"risky question", "替换文件",
                            "“" + native(fs::current_path() / "app.ico") +
                                "”已经存在，但它不是图标文件。\n\n要用生成的图标替换它吗？"};
    EXPECT_EQ(log->boxes, std::vector<ShownBox>{question});
    EXPECT_TRUE(statuses.empty());
    EXPECT_TRUE(idle());
    EXPECT_EQ(veskaro::testing::read_file(folder / "app.ico"), document);

    log->boxes.clear();
    log->yes_no_answers = {true};
    generate();
    ASSERT_EQ(log->boxes.size(), 3u);
    EXPECT_EQ(log->boxes[0], question);
    EXPECT_EQ(log->boxes[1].title, "生成成功！");
    EXPECT_EQ(veskaro::testing::read_u16(veskaro::testing::read_file(folder / "app.ico"), 4), 5u);

    log->boxes.clear();
    generate();
    ASSERT_EQ(log->boxes.size(), 2u) << "an icon: no question";
    EXPECT_EQ(log->boxes[0].title, "生成成功！");

    veskaro::testing::write_file(folder / "b.ico", document);
    choose(QStringList{picture("a.png"), picture("b.png")});
    log->boxes.clear();
    generate();  // no answer: No
    ASSERT_EQ(log->boxes.size(), 3u);
    EXPECT_EQ(log->boxes[0].kind, "risky question");
    EXPECT_TRUE(log->boxes[0].text.contains(native(fs::current_path() / "b.ico")));
    EXPECT_EQ(log->boxes[1].title, "部分图片生成失败");
    EXPECT_TRUE(log->boxes[1].text.contains("- b.png：") &&
                log->boxes[1].text.contains("不是图标文件"))
        << log->boxes[1].text.toStdString();
    EXPECT_EQ(veskaro::testing::read_file(folder / "b.ico"), document);
    EXPECT_TRUE(fs::exists(folder / "a.ico"));
}

TEST_F(Jobs, FailuresReportTheMessageAndWriteNothing) {
    veskaro::testing::write_file(folder / "notes.png", Bytes(64, 'x'));
    choose(QString::fromStdString(veskaro::path_to_utf8(folder / "notes.png")));
    generate();
    EXPECT_EQ(statuses.back(), "生成失败");
    EXPECT_EQ(statuses[statuses.size() - 2], "正在处理PNG图像...");
    ASSERT_EQ(log->boxes.size(), 1u);
    EXPECT_EQ(log->boxes[0].kind, "error");
    EXPECT_EQ(log->boxes[0].title, "生成失败");
    EXPECT_TRUE(log->boxes[0].text.startsWith("❌ 生成过程中出现错误：\n\n无法读取图片文件"))
        << log->boxes[0].text.toStdString();
    EXPECT_TRUE(log->boxes[0].text.contains("notes.png"));
    EXPECT_TRUE(idle());

    log->boxes.clear();
    choose(picture("good.png"));
    app->model().set_output_name("missing folder/app");
    generate();
    EXPECT_EQ(app->state().status_text.get(), "生成失败");
    ASSERT_EQ(log->boxes.size(), 1u);
    EXPECT_TRUE(log->boxes[0].text.contains("missing folder")) << log->boxes[0].text.toStdString();
    EXPECT_FALSE(fs::exists(folder / "missing folder"));
    EXPECT_TRUE(icon_files().empty());
}

// Whatever the job throws ends it with the failure report: the core's sentence unchanged, the
// sentence for memory that ran out, and one of the window's own for anything else.
TEST_F(Jobs, EveryWayAJobCanFailIsReported) {
    choose(picture("p.png"));
    const QString core_sentence = QStringLiteral("无法读取图片文件“p.png”：文件已损坏");
    const std::pair<std::function<void()>, QString> cases[] = {
        {[core_sentence] { throw veskaro::IconError(core_sentence.toStdString()); }, core_sentence},
        {[] { throw std::bad_alloc(); }, "内存不足，无法完成生成"},
        {[] { throw 42; }, "未知错误"},
    };
    for (const auto& [failure, message] : cases) {
        gate.fail(failure);
        log->boxes.clear();
        statuses.clear();
        generate();
        EXPECT_EQ(statuses,
                  (std::vector<QString>{"正在生成ICO文件...", "正在处理PNG图像...", "生成失败"}))
            << message.toStdString();
        EXPECT_EQ(
            log->boxes,
            (std::vector<ShownBox>{{"error", "生成失败", "❌ 生成过程中出现错误：\n\n" + message}}));
        EXPECT_TRUE(idle());
    }
    EXPECT_TRUE(icon_files().empty());
}

#if VESKARO_HAVE_SVG
// An SVG whose drawing crashes librsvg, or outgrows its memory, ends its own process, not the
// window's: each job reports why, writes nothing, and the window goes on to the next.
TEST_F(Jobs, AnSvgThatCannotBeDrawnSafelyFailsAndTheWindowGoesOn) {
    const std::string svg = "<svg xmlns='http://www.w3.org/2000/svg' width='100' height='100'>";
    const std::string kernel = [] {
        std::string values;
        for (int k = 0; k < 21 * 21; ++k) values += "1 ";
        return values;
    }();
    const std::vector<std::pair<std::string, std::string>> documents = {
        {"crash.svg", svg + "<filter id='f'><feConvolveMatrix order='21' kernelMatrix='" + kernel +
                          "'/></filter><rect width='100' height='100' filter='url(#f)'/></svg>"},
#ifndef _WIN32
        // An SVG picture inside, drawn by gdk-pixbuf's SVG reader (librsvg's own), which Windows'
        // gdk-pixbuf lacks: there the picture is left out, and wine holds no memory limit.
        {"huge.svg", svg + "<image width='100' height='100' href='data:image/svg+xml;utf8,"
                           "&lt;svg xmlns=\"http://www.w3.org/2000/svg\" width=\"30000\" "
                           "height=\"30000\"&gt;&lt;rect width=\"30000\" height=\"30000\"/&gt;"
                           "&lt;/svg&gt;'/></svg>"},
#endif
    };
    for (const auto& [name, document] : documents) {
        veskaro::testing::write_file(folder / name, Bytes(document.begin(), document.end()));
        choose(QString::fromStdString(veskaro::path_to_utf8(folder / name)));
        log->boxes.clear();
        generate();
        EXPECT_EQ(app->state().status_text.get(), "生成失败") << name;
        ASSERT_EQ(log->boxes.size(), 1u) << name;
        EXPECT_TRUE(log->boxes[0].text.contains("这个SVG无法安全绘制："))
            << log->boxes[0].text.toStdString();
        EXPECT_TRUE(idle());
    }
    EXPECT_TRUE(icon_files().empty());

    choose(picture("good.png"));
    app->model().set_output_name("good");
    generate();
    EXPECT_TRUE(app->state().status_text.get().startsWith(job_done_prefix));
    EXPECT_EQ(icon_files(), std::vector<std::string>{"good.ico"});
}
#endif

// A picture named like its own icon is never written over: the job refuses before any work.
TEST_F(Jobs, TheSourceItselfIsNeverTheOutput) {
    const QString path = picture("self.ico");
    const Bytes before = veskaro::testing::read_file(folder / "self.ico");
    choose(path);
    EXPECT_EQ(app->state().output_name.get(), "self");
    generate();
    EXPECT_EQ(app->state().status_text.get(), "生成失败");
    ASSERT_EQ(log->boxes.size(), 1u);
    EXPECT_TRUE(log->boxes[0].text.contains("本身")) << log->boxes[0].text.toStdString();
    EXPECT_EQ(veskaro::testing::read_file(folder / "self.ico"), before);
}

TEST_F(Jobs, AnotherChoiceDuringAJobWaitsForTheNextJob) {
    const QString first = picture("first.png");
    const QString second = picture("second.png");
    choose(first);
    gate.shut();
    app->widgets().btn_generate->click();
    choose(second);
    EXPECT_EQ(app->state().output_name.get(), "second");
    gate.open();
    wait_until_idle();
    EXPECT_EQ(icon_files(), std::vector<std::string>{"first.ico"});
    EXPECT_TRUE(app->state().status_text.get().startsWith(job_done_prefix));
    const auto choice = std::find(statuses.begin(), statuses.end(), "已选择: second.png");
    ASSERT_NE(choice, statuses.end());
    EXPECT_NE(choice + 1, statuses.end()) << "the job's own texts follow the new choice";

    generate();
    EXPECT_EQ(icon_files(), (std::vector<std::string>{"first.ico", "second.ico"}));
}

TEST_F(Jobs, ASourceThatVanishesOrTurnsIntoAFolderIsReported) {
    const QString path = picture("gone.png");
    choose(path);
    fs::remove(folder / "gone.png");
    generate();
    EXPECT_EQ(app->state().status_text.get(), "生成失败");
    ASSERT_EQ(log->boxes.size(), 1u);
    EXPECT_TRUE(log->boxes[0].text.contains("gone.png”：文件不存在"))
        << log->boxes[0].text.toStdString();

    fs::create_directory(folder / "gone.png");
    log->boxes.clear();
    generate();
    ASSERT_EQ(log->boxes.size(), 1u);
    EXPECT_TRUE(log->boxes[0].text.contains("文件夹")) << log->boxes[0].text.toStdString();
    EXPECT_TRUE(icon_files().empty());
}

// Twenty jobs in a row, good and broken by turns: after each report the window is idle and
// says what happened.
TEST_F(Jobs, TwentyJobsInARowLeaveTheWindowCorrect) {
    const QString good = picture("good.png", 300, 200);
    veskaro::testing::write_file(folder / "broken.png", Bytes(500, 'b'));
    const QString broken = QString::fromStdString(veskaro::path_to_utf8(folder / "broken.png"));
    for (int job = 0; job < 20; ++job) {
        const bool succeeds = job % 2 == 0;
        choose(succeeds ? good : broken);
        log->boxes.clear();
        generate();
        EXPECT_TRUE(idle()) << "job " << job;
        if (succeeds) {
            EXPECT_TRUE(app->state().status_text.get().startsWith(job_done_prefix))
                << "job " << job;
            ASSERT_EQ(log->boxes.size(), 2u) << "job " << job;
            EXPECT_EQ(log->boxes[0].title, "生成成功！");
        } else {
            EXPECT_EQ(app->state().status_text.get(), "生成失败") << "job " << job;
            ASSERT_EQ(log->boxes.size(), 1u) << "job " << job;
            EXPECT_EQ(log->boxes[0].title, "生成失败");
        }
    }
    EXPECT_EQ(icon_files(), std::vector<std::string>{"good.ico"});
}

TEST_F(Jobs, AFolderThatCannotBeOpenedIsSaid) {
    choose(picture("p.png"));
    log->yes_no_answers.push_back(true);
    log->open_folder_works = false;
    generate();
    ASSERT_EQ(log->boxes.size(), 3u);
    EXPECT_EQ(log->boxes[2].kind, "warning");
    EXPECT_EQ(log->boxes[2].title, "打开文件夹");

    log->boxes.clear();
    log->opened_folders.clear();
    generate();  // answered no
    EXPECT_EQ(log->boxes.size(), 2u);
    EXPECT_TRUE(log->opened_folders.empty());
}

// Closing the window during a job, as a user does: the program's event loop ends at once, while
// the worker waits in the job, which then runs to its end; nothing of the job is shown after. What
// the worker leaves is whole or nothing: the icon complete, no temporary file, never part of an
// icon. (The sanitizer builds also check that the worker touches nothing of the window that is
// gone.)
TEST_F(Jobs, ClosingDuringAJobEndsTheProgramAndLeavesNoPartOfAFile) {
    choose(picture("closing.png"));
    app->model().set_output_name("closing");
    ASSERT_NO_FATAL_FAILURE(close_during_job());

    const fs::path icon = folder / "closing.ico";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!fs::exists(icon) && std::chrono::steady_clock::now() < deadline) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(fs::exists(icon)) << "the worker, left to run in this process, never finished";
    const Bytes file = veskaro::testing::read_file(icon);
    ASSERT_GE(file.size(), 86u);
    ASSERT_EQ(veskaro::testing::read_u16(file, 4), veskaro::ICON_SIZES.size());
    for (std::size_t k = 0; k < veskaro::ICON_SIZES.size(); ++k) {
        const std::size_t length = veskaro::testing::read_u32(file, 6 + 16 * k + 8);
        const std::size_t offset = veskaro::testing::read_u32(file, 6 + 16 * k + 12);
        ASSERT_LE(offset + length, file.size()) << "entry " << k << " ends past the file";
        const veskaro::RgbaImage image = veskaro::decode_picture(
            std::span(file).subspan(offset, length), "entry " + std::to_string(k));
        EXPECT_EQ(image.width, veskaro::ICON_SIZES[k].width);
    }
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(folder.path())) {
        left.push_back(veskaro::path_to_utf8(entry.path().filename()));
    }
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"closing.ico", "closing.png"}));
    QApplication::processEvents();
    EXPECT_TRUE(log->boxes.empty()) << "a report of a window that is gone was shown";
}

}  // namespace
}  // namespace window_tests
