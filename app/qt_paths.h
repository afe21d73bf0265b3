// Paths between the core, which takes std::filesystem::path, and Qt's strings.
#pragma once

#include <QDir>
#include <QString>
#include <filesystem>

#include "icon/naming.h"

// `path` as the system writes paths (C:\图片\logo.png on Windows), for the window to show.
inline QString from_path(const std::filesystem::path& path) {
    return QDir::toNativeSeparators(QString::fromStdU16String(path.u16string()));
}

// A path of the window's, as the core takes it.
inline std::filesystem::path to_path(const QString& path) {
    return veskaro::path_from_utf8(path.toStdString());
}
