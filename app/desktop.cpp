#include "app/desktop.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QUrl>

#include "app/message_box.h"

QString QtDesktop::choose_file(QWidget* parent, const QString& title, const QString& filters) {
    return QFileDialog::getOpenFileName(parent, title, QString(), filters, nullptr,
                                        QFileDialog::DontUseNativeDialog);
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
    return QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}
