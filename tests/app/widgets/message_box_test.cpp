// The window's message boxes: their lines break between words, indented under their item, and
// the box fits the screen it opens on.
#include "app/widgets/message_box.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMainWindow>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <functional>

#include "app/desktop/fonts.h"
#include "app/texts.h"

namespace {

bool is_chinese(QChar character) { return character.script() == QChar::Script_Han; }

// The usage text narrower than its longest line: the long lines break between words, never
// between two Chinese characters, and their continuations stand under the item's text.
TEST(MessageWrapping, TheUsageTextBreaksBetweenWordsUnderItsItems) {
    const QFont font = window_font(10);
    const QFontMetricsF metrics(font);
    const QStringList source_lines = texts::help_text.split('\n');

    const std::vector<WrappedLine> unbroken =
        wrap_message(texts::help_text, font, unwrapped_width(texts::help_text, font));
    ASSERT_EQ(unbroken.size(), static_cast<std::size_t>(source_lines.size()))
        << "as wide as its longest line, nothing breaks";
    for (std::size_t i = 0; i < unbroken.size(); ++i) {
        EXPECT_EQ(unbroken[i], (WrappedLine{source_lines[static_cast<qsizetype>(i)], 0}));
    }

    const qreal width = metrics.horizontalAdvance("           - 自动使用PNG文件名作为");
    const std::vector<WrappedLine> lines = wrap_message(texts::help_text, font, width);
    ASSERT_GT(lines.size(), static_cast<std::size_t>(source_lines.size()));
    const qreal item_indent = metrics.horizontalAdvance("           - ");
    QString rebuilt;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const WrappedLine& line = lines[i];
        EXPECT_LE(metrics.horizontalAdvance(line.text) + line.indent, width + 0.5)
            << line.text.toStdString();
        if (line.indent == 0) {
            if (i > 0) rebuilt += '\n';
            rebuilt += line.text;
            continue;
        }
        EXPECT_DOUBLE_EQ(line.indent, item_indent) << line.text.toStdString();
        const QString& previous = lines[i - 1].text;
        EXPECT_FALSE(is_chinese(previous.back()) && is_chinese(line.text.front()))
            << "a Chinese word split: " << previous.toStdString() << " / "
            << line.text.toStdString();
        rebuilt += line.text;
    }
    EXPECT_EQ(rebuilt, texts::help_text) << "nothing lost or added but the breaks";
}

// A word wider than the whole line (a path) is broken between any two characters.
TEST(MessageWrapping, AWordWiderThanTheLineBreaksAnywhere) {
    const QFont font = window_font(10);
    const QString path = "文件名：" + QString("很长的文件夹名称").repeated(8) + "/图标.ico";
    const std::vector<WrappedLine> lines = wrap_message(path, font, 150);
    ASSERT_GT(lines.size(), 3u);
    QString rebuilt;
    for (const WrappedLine& line : lines) {
        EXPECT_LE(QFontMetricsF(font).horizontalAdvance(line.text), 150.5);
        EXPECT_EQ(line.indent, 0);
        rebuilt += line.text;
    }
    EXPECT_EQ(rebuilt, path);
}

class Box : public ::testing::Test {
  protected:
    void SetUp() override {
        root.setFont(window_font(10));
        root.resize(550, 682);
        root.show();
    }

    // Shows a box of `kind` with `text` over the window, lets `while_shown` look at it and press
    // keys in it, and gives its answer.
    bool ask(MessageBox::Kind kind, const QString& text,
             const std::function<void(MessageBox&)>& while_shown) {
        MessageBox box(&root, kind, QStringLiteral("标题"), text);
        QTimer::singleShot(0, &box, [&] {
            while_shown(box);
            if (box.isVisible()) box.reject();
        });
        return box.ask();
    }

    static void press(QWidget* widget, Qt::Key key) {
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
        QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
        QApplication::sendEvent(widget, &down);
        QApplication::sendEvent(widget, &up);
    }

    QMainWindow root;
};

TEST_F(Box, FitsItsScreenAndShowsTheWholeTextUnchanged) {
    const QRect screen = root.screen()->availableGeometry();
    struct Case {
        const char* name;
        QString text;
        bool scrolls;
    };
    const Case cases[] = {
        {"the usage text", texts::help_text, false},
        {"a long path", "文件名：" + QString("很长的文件夹名称").repeated(20) + "/图标.ico", false},
        {"more lines than the screen holds", QString("一行文字\n").repeated(100) + "最后一行",
         true},
    };
    for (const Case& c : cases) {
        ask(MessageBox::Kind::information, c.text, [&](MessageBox& box) {
            EXPECT_EQ(box.text(), c.text) << c.name;
            EXPECT_TRUE(screen.contains(box.frameGeometry())) << c.name;
            auto* area = box.findChild<QScrollArea*>();
            ASSERT_NE(area, nullptr);
            EXPECT_EQ(area->verticalScrollBar()->maximum() > 0, c.scrolls) << c.name;
            EXPECT_EQ(area->horizontalScrollBar()->maximum(), 0) << c.name;
        });
    }
    // As wide as the usage text's longest line, which then breaks nowhere.
    ask(MessageBox::Kind::information, texts::help_text, [](MessageBox& box) {
        EXPECT_EQ(box.message().lines().size(),
                  static_cast<std::size_t>(texts::help_text.split('\n').size()));
    });
}

TEST_F(Box, EnterSaysYesAndEscapeNo) {
    EXPECT_TRUE(ask(MessageBox::Kind::question, "是否打开文件所在文件夹？",
                    [](MessageBox& box) { press(box.focusWidget(), Qt::Key_Return); }));
    EXPECT_FALSE(ask(MessageBox::Kind::question, "是否打开文件所在文件夹？",
                     [](MessageBox& box) { press(box.focusWidget(), Qt::Key_Escape); }));
    // A risky question: Enter says No, which has the focus; Yes must be chosen.
    EXPECT_FALSE(ask(MessageBox::Kind::risky_question, "要用生成的图标替换它吗？",
                     [](MessageBox& box) { press(box.focusWidget(), Qt::Key_Return); }));
    EXPECT_TRUE(
        ask(MessageBox::Kind::risky_question, "要用生成的图标替换它吗？", [](MessageBox& box) {
            auto* buttons = box.findChild<QDialogButtonBox*>();
            EXPECT_EQ(box.focusWidget(), buttons->button(QDialogButtonBox::No));
            buttons->button(QDialogButtonBox::Yes)->click();
        }));
    EXPECT_TRUE(ask(MessageBox::Kind::information, "好",
                    [](MessageBox& box) { press(box.focusWidget(), Qt::Key_Space); }));
}

}  // namespace
