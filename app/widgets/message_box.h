// The window's message boxes: information, warning, error and a yes/no question.
#pragma once

#include <QDialog>
#include <QFont>
#include <QString>
#include <QWidget>
#include <vector>

class QScrollArea;

// One line of a message as drawn: its text and how far it is indented.
struct WrappedLine {
    QString text;
    qreal indent = 0;
    friend bool operator==(const WrappedLine&, const WrappedLine&) = default;
};

// The lines `text` is drawn in, `width` pixels of `font` wide. A line of the text that fits stays
// as it is. A longer one is broken between words: where a blank or punctuation allows, and
// between Chinese and Latin letters, but not between two Chinese characters, which would split a
// Chinese word; only a word wider than the whole line is broken between any two characters. The
// continuations of a broken line are indented to where the text of its item begins: past the
// leading blanks and an item mark ("- " or "2. "), so they stand under their item's words.
std::vector<WrappedLine> wrap_message(const QString& text, const QFont& font, qreal width);

// The width of the widest line of `text` in `font`, unbroken.
qreal unwrapped_width(const QString& text, const QFont& font);

// A message laid out by wrap_message at its width.
class MessageText : public QWidget {
  public:
    MessageText(const QString& text, QWidget* parent);

    const QString& text() const { return text_; }
    std::vector<WrappedLine> lines() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString text_;
};

// A modal box like the platform's message box (title, icon, message, standard buttons, Enter for
// OK or Yes, or for No in a risky question, Escape for No or closing, the message copied by the
// copy key), made to fit the
// screen it opens on: it is as wide as the message's longest line, up to a comfortable line of
// some 32 Chinese characters, where the screen allows, so the lines break only where they must,
// and where the screen is too low the message scrolls. It opens centred over its parent window
// and inside the screen, frame included.
class MessageBox : public QDialog {
  public:
    // A risky question is a yes/no question whose Yes cannot be undone (replacing a file): No is
    // its default answer.
    enum class Kind { information, warning, error, question, risky_question };

    MessageBox(QWidget* parent, Kind kind, const QString& title, const QString& text);

    // The message as given, unchanged, and as it is laid out.
    const QString& text() const;
    const MessageText& message() const { return *message_; }
    // Shows the box and waits until it is closed: true when it was answered OK, or Yes for a
    // question.
    bool ask();

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    // Sizes the box for the screen its parent is on.
    void fit_to_screen();

    MessageText* message_;
    QScrollArea* message_area_;
};
