/*
 * Finds the program's own files by whether the data folder, reached from the executable's folder,
 * exists on disk, and lists from that the places to look for the window's icon; nothing is cached,
 * so the answer follows the disk at the time of the call.
 */
#include "app/window_icon.h"

#include <QDir>
#include <QFileInfo>

namespace {

QString installed_data_folder(const QString& executable_folder) {
    return QDir::cleanPath(executable_folder + QLatin1Char('/') +
                           QStringLiteral(VESKARO_DATA_DIR_FROM_BIN));
}

}  // namespace

bool runs_installed(const QString& executable_folder) {
    return QFileInfo(installed_data_folder(executable_folder)).isDir();
}

QString own_files_folder(const QString& executable_folder) {
    return runs_installed(executable_folder) ? installed_data_folder(executable_folder)
                                             : executable_folder;
}

QStringList window_icon_candidates(const QString& executable_folder) {
    const bool installed = runs_installed(executable_folder);
    const QString own_files =
        installed ? installed_data_folder(executable_folder) : executable_folder;
    // Not installed, the last entry is an empty string, so the list has three entries either way.
    return {
        window_icon_file_name,
        QDir(own_files).filePath(window_icon_file_name),
        installed ? QDir(executable_folder).filePath(window_icon_file_name) : QString(),
    };
}
