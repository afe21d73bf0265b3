#include "app/texts.h"

#include <gtest/gtest.h>
#include <QStringList>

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

TEST(Texts, HelpTextLineByLine) {
    const QStringList lines = texts::help_text.split('\n');
    ASSERT_EQ(lines.size(), 15);
    EXPECT_EQ(lines[0], "");
    EXPECT_EQ(lines[1], "        Veskaro - 使用说明");
    EXPECT_EQ(lines[4], "           - 点击\"选择PNG文件\"按钮");
    EXPECT_EQ(lines[12], "           - 点击\"一键生成ICO文件\"按钮");
    EXPECT_EQ(lines[13], "           - 等待生成完成");
    EXPECT_EQ(lines[14], "        ");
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
    EXPECT_EQ(filters,
              QStringList({"PNG图像 (*.png)",
                           "所有支持的图片 (*.png *.jpg *.jpeg *.jpe *.jfif *.webp *.gif *.svg "
                           "*.svgz)",
                           "JPEG图像 (*.jpg *.jpeg *.jpe *.jfif)", "WebP图像 (*.webp)",
                           "GIF图像 (*.gif)", "SVG矢量图 (*.svg *.svgz)", "所有文件 (*.*)"}));
#endif
}

TEST(Texts, AboutTextLineByLine) {
    EXPECT_EQ(texts::about_text,
              "\n        Veskaro\n        版本：2.0\n        \n        功能特点：\n"
              "        - 生成5个尺寸(16,32,48,64,128)\n        - 支持透明背景PNG\n        ");
}

}  // namespace
