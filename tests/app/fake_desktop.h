// Answers the window's dialogs and boxes in tests and records what they were asked.
#pragma once

#include <QSize>
#include <QString>
#include <QStringList>
#include <deque>
#include <memory>
#include <ostream>
#include <vector>

#include "app/desktop/desktop.h"

struct ShownBox {
    QString kind, title, text;
    friend bool operator==(const ShownBox&, const ShownBox&) = default;
};

// GoogleTest finds these printers by argument-dependent lookup, so they stand in the global
// namespace with the types they print.
inline void PrintTo(const QString& text, std::ostream* os) { *os << text.toStdString(); }
inline void PrintTo(const QSize& size, std::ostream* os) {
    *os << size.width() << "×" << size.height();
}
inline void PrintTo(const ShownBox& box, std::ostream* os) {
    *os << box.kind.toStdString() << " \"" << box.title.toStdString()
        << "\": " << box.text.toStdString();
}

// What the test sees of the fake after handing it to the window.
struct DesktopLog {
    std::deque<QStringList> file_choices;  // none: the user cancels
    std::deque<QString> folder_choices;    // empty text: the user cancels
    // Plain and risky questions draw on this one queue in the order asked: with {true, false}, a
    // replace question gets yes and the folder question after it gets no.
    std::deque<bool> yes_no_answers;       // no answer left: no
    // Not used up by a call, unlike the queues: it holds until the test changes it.
    bool open_folder_works = true;
    // Questions are recorded here too, so a box followed by a question counts as two.
    std::vector<ShownBox> boxes;
    std::vector<QString> opened_folders;
    std::vector<QString> dialog_requests;  // title and filters
};

class FakeDesktop : public Desktop {
  public:
    explicit FakeDesktop(std::shared_ptr<DesktopLog> log) : log_(std::move(log)) {}

    QStringList choose_files(QWidget*, const QString& title, const QString& filters,
                             bool several) override {
        log_->dialog_requests.push_back(title + "|" + filters + (several ? "|several" : ""));
        if (log_->file_choices.empty()) return {};
        QStringList choice = log_->file_choices.front();
        log_->file_choices.pop_front();
        return choice;
    }
    QString choose_folder(QWidget*, const QString& title, const QString& start) override {
        // Here the part after the bar is the folder the dialog starts in, not filters.
        log_->dialog_requests.push_back(title + "|" + start);
        if (log_->folder_choices.empty()) return {};
        QString choice = log_->folder_choices.front();
        log_->folder_choices.pop_front();
        return choice;
    }
    void show_information(QWidget*, const QString& title, const QString& text) override {
        log_->boxes.push_back({"information", title, text});
    }
    void show_warning(QWidget*, const QString& title, const QString& text) override {
        log_->boxes.push_back({"warning", title, text});
    }
    void show_error(QWidget*, const QString& title, const QString& text) override {
        log_->boxes.push_back({"error", title, text});
    }
    bool ask_yes_no(QWidget*, const QString& title, const QString& text) override {
        return answer({"question", title, text});
    }
    bool ask_risky_yes_no(QWidget*, const QString& title, const QString& text) override {
        return answer({"risky question", title, text});
    }
    bool open_folder(const QString& folder) override {
        log_->opened_folders.push_back(folder);
        return log_->open_folder_works;
    }

  private:
    bool answer(ShownBox question) {
        log_->boxes.push_back(std::move(question));
        if (log_->yes_no_answers.empty()) return false;
        // Copied before pop_front, which destroys the element.
        const bool answer = log_->yes_no_answers.front();
        log_->yes_no_answers.pop_front();
        return answer;
    }

    // Shared with the test, so the record outlives the window, and a second fake given the same
    // log continues with the answers left over.
    std::shared_ptr<DesktopLog> log_;
};
