#include "app/texts.h"

#include <gtest/gtest.h>
#include <QStringList>
#include <iterator>
#include <span>
#include <string_view>

#include "icon/size_sets.h"

namespace {

TEST(Texts, KilobytesAreRoundedHalfToEven) {
    const std::pair<std::uint64_t, const char*> cases[] = {
        {0, "0.0"},
        {1, "0.0"},
        {51, "0.0"},
        {52, "0.1"},
        {21 * 256, "5.2"},
        {23 * 256, "5.8"},
        {1024, "1.0"},
        {1023 * 1024 + 973, "1024.0"},
        {2 * 1024 + 51, "2.0"},
        {2 * 1024 + 52, "2.1"},
        {10240 * 1024 - 1, "10240.0"},
    };
    for (const auto& [bytes, text] : cases) EXPECT_EQ(texts::kilobytes_text(bytes), text) << bytes;
}

// The file dialog's size column: bytes below a KB, then one decimal rounded as the status bar's.
TEST(Texts, FileSizesForTheFileDialog) {
    const std::pair<std::uint64_t, const char*> cases[] = {
        {0, "0 字节"},           {208, "208 字节"},     {1023, "1023 字节"},
        {1024, "1.0 KB"},        {21 * 256, "5.2 KB"},  {1024 * 1024 - 1, "1024.0 KB"},
        {1024 * 1024, "1.0 MB"}, {5'000'000, "4.8 MB"}, {3'000'000'000, "2.8 GB"},
    };
    for (const auto& [bytes, text] : cases) EXPECT_EQ(texts::file_size_text(bytes), text) << bytes;
}

// The usage text's first three items as they always were, then the two that tell of sets of
// pictures and of the other choices.
TEST(Texts, HelpTextLineByLine) {
    const QStringList lines = texts::help_text.split('\n');
    ASSERT_EQ(lines.size(), 29);
    EXPECT_EQ(lines[0], "");
    EXPECT_EQ(lines[1], "        Veskaro - 使用说明");
    EXPECT_EQ(lines[4], "           - 点击\"选择PNG文件\"按钮");
    EXPECT_EQ(lines[12], "           - 点击\"一键生成ICO文件\"按钮");
    EXPECT_EQ(lines[13], "           - 等待生成完成");
    EXPECT_EQ(lines[14], "        ");
    EXPECT_EQ(lines[15], "        4. 一次生成多个图标");
    EXPECT_EQ(lines[20], "        5. 更多选择");
    EXPECT_EQ(lines[23], "           - \"兼容Windows XP\"：小于256的尺寸存为BMP");
    EXPECT_EQ(lines[25], "           - \"更改位置…\"：选择保存ICO文件的文件夹");
    EXPECT_EQ(lines[28], "        ");
    for (const QString& line : lines) {
        const bool blank = line.trimmed().isEmpty();
        EXPECT_TRUE(blank || !line.endsWith(' ')) << line.toStdString();
    }
}

// PNG first, so it is in force when the dialog opens; then every picture this build reads; then
// every file.
TEST(Texts, TheFileDialogOffersEveryPictureItReads) {
    const QStringList filters = texts::file_dialog_filters().split(";;");
    ASSERT_GE(filters.size(), 2);
    EXPECT_EQ(filters.front(), "PNG图像 (*.png)");
    EXPECT_EQ(filters.back(), "所有文件 (*.*)");
#if defined(VESKARO_HAVE_JPEG) && defined(VESKARO_HAVE_WEBP) && defined(VESKARO_HAVE_GIF) && \
    defined(VESKARO_HAVE_SVG)
    EXPECT_EQ(
        filters,
        QStringList({"PNG图像 (*.png)",
                     "所有支持的图片 (*.png *.jpg *.jpeg *.jpe *.jfif *.webp *.gif *.ico "
                     "*.svg *.svgz)",
                     "JPEG图像 (*.jpg *.jpeg *.jpe *.jfif)", "WebP图像 (*.webp)", "GIF图像 (*.gif)",
                     "ICO图标 (*.ico)", "SVG矢量图 (*.svg *.svgz)", "所有文件 (*.*)"}));
#endif
}

TEST(Texts, AboutTextLineByLine) {
    EXPECT_EQ(texts::about_text,
              "\n        Veskaro\n        版本：2.0\n        \n        功能特点：\n"
              "        - 生成5个尺寸(16,32,48,64,128)\n        - 支持透明背景PNG\n"
              "        - 可加上256×256，或生成Windows全套10个尺寸\n"
              "        - 可一次转换多张图片或整个文件夹\n        - 可用自己画的图片代替某个尺寸\n"
              "        - 可保持原图比例（补透明边）\n        ");
}

// Each set of sizes the window offers has its caption, the sizes it lists being the set's.
TEST(Texts, EverySetOfSizesHasItsCaption) {
    const std::pair<std::string_view, const char*> captions[] = {
        {"standard", "标准（16–128）"},
        {"with-256", "加上256×256（Windows资源管理器的大图标）"},
        {"windows", "Windows全套（16、20、24、32、40、48、64、96、128、256）"},
    };
    ASSERT_EQ(veskaro::size_sets().size(), std::size(captions));
    for (std::size_t k = 0; k < std::size(captions); ++k) {
        EXPECT_EQ(veskaro::size_sets()[k].name, captions[k].first);
        EXPECT_EQ(texts::size_set_caption(captions[k].first), captions[k].second);
    }
    QStringList windows_sides;
    const std::span<const veskaro::IconSize> windows = veskaro::size_set_named("windows")->sizes;
    for (const veskaro::IconSize& size : windows) {
        windows_sides << QString::number(size.width);
    }
    EXPECT_TRUE(texts::size_set_caption("windows").contains(windows_sides.join("、")));
}

// A set's summary: how many were made, where, with which sizes, and every failure by its
// picture and its reason.
TEST(Texts, TheSummaryOfASet) {
    EXPECT_EQ(texts::set_summary(3, {}, "/icons", "16×16、32×32"),
              "✅ 已生成3个ICO文件！\n\n文件夹：/icons\n包含尺寸：16×16、32×32");
    EXPECT_EQ(texts::set_summary(2, {{"broken.png", "无法读取图片文件“broken.png”：文件已损坏"}},
                                 "/icons", "16×16"),
              "已生成2个ICO文件，1张图片失败：\n\n文件夹：/icons\n包含尺寸：16×16\n\n"
              "- broken.png：无法读取图片文件“broken.png”：文件已损坏");
    EXPECT_TRUE(texts::set_summary(0, {{"a.png", "原因"}, {"b.png", "原因"}}, "/icons", "16×16")
                    .startsWith("❌ 2张图片都没有生成ICO文件："));
    EXPECT_EQ(texts::set_status(12, 0), "生成完成！12个ICO文件");
    EXPECT_EQ(texts::set_status(10, 2), "生成结束：10个成功，2个失败");
    EXPECT_EQ(texts::set_progress(3, 12, "logo.png"), "正在生成 3/12：logo.png");
}

}  // namespace
