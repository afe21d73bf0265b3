/*
 * Lists the places an icon may lie, then tries them in order until a file exists.
 */
#include "app/desktop/window_icon.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QWidget>

QStringList window_icon_candidates(const QString& executable_folder) {
    const QString installed_data_folder = QDir::cleanPath(
        executable_folder + QLatin1Char('/') + QStringLiteral(VESKARO_DATA_DIR_FROM_BIN));
    // The data folder's existence is what tells an installed program from a build tree.
    const bool installed = QFileInfo(installed_data_folder).isDir();
    const QString own_files = installed ? installed_data_folder : executable_folder;
    // The bare file name is resolved against the current folder. The last entry is empty in a
    // build tree, where it would only repeat the second.
    return {
        window_icon_file_name,
        QDir(own_files).filePath(window_icon_file_name),
        installed ? QDir(executable_folder).filePath(window_icon_file_name) : QString(),
    };
}

void set_window_icon(QWidget* window) {
    try {
        for (const QString& candidate :
             window_icon_candidates(QCoreApplication::applicationDirPath())) {
            if (candidate.isEmpty() || !QFileInfo::exists(candidate)) continue;
            const QIcon icon(candidate);
            // An icon without sizes has no picture in it and is not set; the search ends at this
            // file either way.
            if (!icon.availableSizes().isEmpty()) window->setWindowIcon(icon);
            return;
        }
    } catch (...) {
    }
}
