// The file-open dialog that chooses the picture.
#pragma once

#include <QFileDialog>
#include <QStyledItemDelegate>
#include <memory>

// Qt's own file dialog for one existing file or several (`mode`), with `title` and `filters`
// (the first in force), speaking Chinese under every locale: its size and date columns are
// written as the window's Chinese locale writes them (Qt writes them in the system's), and its
// other texts come from Qt's Chinese translations. Shown by exec() after place_over_parent, it
// fits its screen.
std::unique_ptr<QFileDialog> make_file_dialog(
    QWidget* parent, const QString& title, const QString& filters,
    QFileDialog::FileMode mode = QFileDialog::ExistingFile);

// The same dialog for choosing an existing folder, opening in `start`: it lists folders alone.
std::unique_ptr<QFileDialog> make_folder_dialog(QWidget* parent, const QString& title,
                                                const QString& start);

// Draws the file list's size and date columns in the window's locale.
class FileDetailsInChinese : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // What the cell at `index` of a file system model shows.
    static QString cell_text(const QModelIndex& index);

  protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};
