/*
 * Builds Qt's own file dialog and rewrites what its detail columns show. A delegate takes the size
 * and date cells from the file system model, and those columns are fitted again whenever a folder
 * has loaded. The folder dialog is the same dialog with a folder mode, option and start set on it.
 */
#include "app/widgets/file_dialog.h"

#include <QFileDialog>
#include <QFileSystemModel>
#include <QLocale>
#include <QTreeView>

#include "app/texts.h"

namespace {

// The columns of QFileSystemModel.
constexpr int size_column = 1;
constexpr int date_column = 3;

}  // namespace

std::unique_ptr<QFileDialog> make_file_dialog(QWidget* parent, const QString& title,
                                              const QString& filters, QFileDialog::FileMode mode) {
    auto dialog = std::make_unique<QFileDialog>(parent, title, QString(), filters);
    // The delegate and the child widgets looked up below belong to Qt's own dialog; a native one
    // would not show them.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setFileMode(mode);
    // Setting a delegate passes no ownership; the dialog deletes it as its parent.
    dialog->setItemDelegate(new FileDetailsInChinese(dialog.get()));
    // The columns were sized for other texts: each folder's sizes and dates are shown whole.
    auto* files = dialog->findChild<QFileSystemModel*>();
    auto* details = dialog->findChild<QTreeView*>();
    if (files && details) {
        QObject::connect(files, &QFileSystemModel::directoryLoaded, details, [details] {
            details->resizeColumnToContents(size_column);
            details->resizeColumnToContents(date_column);
        });
    }
    return dialog;
}

std::unique_ptr<QFileDialog> make_folder_dialog(QWidget* parent, const QString& title,
                                                const QString& start) {
    std::unique_ptr<QFileDialog> dialog =
        make_file_dialog(parent, title, QString(), QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    dialog->setDirectory(start);
    return dialog;
}

QString FileDetailsInChinese::cell_text(const QModelIndex& index) {
    const auto* files = qobject_cast<const QFileSystemModel*>(index.model());
    // Folders, and indexes of any other model, fall through to the model's own text.
    if (files && index.column() == size_column && !files->isDir(index)) {
        return texts::file_size_text(static_cast<std::uint64_t>(files->size(index)));
    }
    if (files && index.column() == date_column) {
        return QLocale().toString(files->lastModified(index), QLocale::ShortFormat);
    }
    return index.data().toString();
}

void FileDetailsInChinese::initStyleOption(QStyleOptionViewItem* option,
                                           const QModelIndex& index) const {
    // The base fills in the whole option, text included, so the replacement has to come after it.
    QStyledItemDelegate::initStyleOption(option, index);
    if (index.column() == size_column || index.column() == date_column) {
        option->text = cell_text(index);
    }
}
