#include "icon/naming.h"

#include <gtest/gtest.h>

namespace veskaro {
namespace {

TEST(Naming, FileStemDropsOnlyARealSuffix) {
    const std::pair<const char*, const char*> cases[] = {
        {"logo.png", "logo"}, {"my.logo.png", "my.logo"}, {"photo.JPG", "photo"},
        {"README", "README"}, {".png", ".png"},           {".icon.png", ".icon"},
        {"file.", "file."},   {"图标 一.png", "图标 一"},
    };
    for (const auto& [name, stem] : cases) EXPECT_EQ(file_stem(name), stem) << name;
}

TEST(Naming, IconFileNameTrimsTheEndsOnly) {
    const std::pair<const char*, const char*> cases[] = {
        {"  app  ", "app.ico"},
        {"", "output.ico"},
        {" \t\n", "output.ico"},
        {"\u3000\u3000", "output.ico"},
        {"\u3000app\u00a0\u2009", "app.ico"},
        {"\x1c"
         "app\x1f\x85",
         "app\x1f\x85.ico"},  // a lone byte 0x85 is not U+0085
        {"\u0085app\u205f", "app.ico"},
        {"my app", "my app.ico"},
        {"app.ico", "app.ico.ico"},
        {"icons/app", "icons/app.ico"},
        {"\u200bapp", "\u200bapp.ico"},  // a zero-width space is not white space
    };
    for (const auto& [raw, name] : cases) EXPECT_EQ(icon_file_name(raw), name) << raw;
}

// Control characters in a name must not reach a terminal, where a line feed breaks the message
// and an escape sequence sets the window's title or moves the cursor.
TEST(Naming, EscapesControlCharactersAndNothingElse) {
    const std::pair<const char*, const char*> cases[] = {
        {"logo.png", "logo.png"},
        {"图标 😀\\.png", "图标 😀\\.png"},
        {"a\nb\rc\td", "a\\nb\\rc\\td"},
        {"\x1b]0;owned\x07.png", "\\x1B]0;owned\\x07.png"},
        {"del\x7f", "del\\x7F"},
        {"csi\u009b2J", "csi\\u009B2J"},
        {"\u202egnp.exe", "\\u202Egnp.exe"},
        {"lone \x9b byte", "lone \\x9B byte"},
        {"cut \xe5\x9b", "cut \\xE5\\x9B"},
        {"\xe5x", "\\xE5x"},
    };
    for (const auto& [name, shown] : cases) {
        EXPECT_EQ(escape_control_characters(name), shown) << name;
    }
}

TEST(Naming, SizesTextListsTheSizesInOrder) {
    EXPECT_EQ(sizes_text(ICON_SIZES, "、"), "16×16、32×32、48×48、64×64、128×128");
    EXPECT_EQ(sizes_text(ICON_SIZES, ", "), "16×16, 32×32, 48×48, 64×64, 128×128");
}

}  // namespace
}  // namespace veskaro
