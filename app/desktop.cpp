/*
 * Each request builds its own dialog or box, runs it to the user's answer and returns a plain
 * value, so no widget outlives the call.
 */
#include "app/desktop.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QUrl>

#include "app/file_dialog.h"
#include "app/message_box.h"
#include "app/window_placement.h"

QString QtDesktop::choose_file(QWidget* parent, const QString& title, const QString& filters) {
    const std::unique_ptr<QFileDialog> dialog = make_file_dialog(parent, title, filters);
    // Placed before exec() shows it, as place_over_parent expects.
    place_over_parent(dialog.get());
    if (dialog->exec() != QDialog::Accepted) return {};
    const QStringList chosen = dialog->selectedFiles();
    // An accepted but empty selection gives the same empty text as a cancelled dialog, and front()
    // is never called on an empty list.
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

bool QtDesktop::open_folder(const QString& folder) {
    // fromLocalFile escapes the path, so a "#" in a folder's name is not read as the start of a
    // URL fragment.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}
