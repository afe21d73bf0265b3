/*
 * Turns a mixed list of files and folders into one flat list of picture paths. Each folder is
 * replaced, at its place in the list, by its files that match the name patterns; a path given
 * twice appears twice.
 */
#include "app/picture_paths.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

#include "icon/sources/formats.h"

namespace {

// "*.png", "*.jpg"...: the names of every picture this build reads.
QStringList picture_name_patterns() {
    QStringList patterns;
    for (const veskaro::PictureFormat& format : veskaro::readable_picture_formats()) {
        for (std::string_view pattern : format.patterns) {
            // A string_view need not end in a zero, so its length is passed along.
            patterns << QString::fromUtf8(pattern.data(), static_cast<qsizetype>(pattern.size()));
        }
    }
    return patterns;
}

}  // namespace

QStringList pictures_in(const QStringList& paths) {
    QStringList pictures;
    for (const QString& path : paths) {
        if (path.isEmpty()) continue;
        const QFileInfo given(path);
        // A path that does not exist is no folder either, so it passes through as a file.
        if (!given.isDir()) {
            pictures << given.absoluteFilePath();
            continue;
        }
        const QFileInfoList files =
            QDir(path).entryInfoList(picture_name_patterns(), QDir::Files,
                                     QDir::Name | QDir::IgnoreCase | QDir::LocaleAware);
        for (const QFileInfo& file : files) pictures << file.absoluteFilePath();
    }
    return pictures;
}

bool any_folder(const QStringList& paths) {
    return std::any_of(paths.begin(), paths.end(), [](const QString& path) {
        return !path.isEmpty() && QFileInfo(path).isDir();
    });
}
