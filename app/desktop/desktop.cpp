/*
 * Puts the program's questions to the user and turns the answers into plain values. Each call
 * makes its own dialog or box, which is gone when the call returns, so no state is kept between
 * calls. The file and folder dialogs are made first, then placed over their parent, then run with
 * exec(); message boxes differ only in the kind they are given.
 */
#include "app/desktop/desktop.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QUrl>

#include "app/desktop/window_placement.h"
#include "app/widgets/file_dialog.h"
#include "app/widgets/message_box.h"

QStringList QtDesktop::choose_files(QWidget* parent, const QString& title, const QString& filters,
                                    bool several) {
    // Both modes accept only files that exist; `several` decides whether more than one can be
    // picked.
    const std::unique_ptr<QFileDialog> dialog = make_file_dialog(
        parent, title, filters, several ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    place_over_parent(dialog.get());
    if (dialog->exec() != QDialog::Accepted) return {};
    return dialog->selectedFiles();
}

QString QtDesktop::choose_folder(QWidget* parent, const QString& title, const QString& start) {
    const std::unique_ptr<QFileDialog> dialog = make_folder_dialog(parent, title, start);
    place_over_parent(dialog.get());
    if (dialog->exec() != QDialog::Accepted) return {};
    const QStringList chosen = dialog->selectedFiles();
    // An empty text stands for a cancelled dialog and for an empty selection alike.
    return chosen.isEmpty() ? QString() : chosen.front();
}

void QtDesktop::show_information(QWidget* parent, const QString& title, const QString& text) {
    MessageBox(parent, MessageBox::Kind::information, title, text).ask();
}

void QtDesktop::show_warning(QWidget* parent, const QString& title, const QString& text) {
    MessageBox(parent, MessageBox::Kind::warning, title, text).ask();
}

void QtDesktop::show_error(QWidget* parent, const QString& title, const QString& text) {
    MessageBox(parent, MessageBox::Kind::error, title, text).ask();
}

bool QtDesktop::ask_yes_no(QWidget* parent, const QString& title, const QString& text) {
    return MessageBox(parent, MessageBox::Kind::question, title, text).ask();
}

bool QtDesktop::ask_risky_yes_no(QWidget* parent, const QString& title, const QString& text) {
    // The kind is the only difference from ask_yes_no, and so is what makes No the default answer.
    return MessageBox(parent, MessageBox::Kind::risky_question, title, text).ask();
}

bool QtDesktop::open_folder(const QString& folder) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}
