#include <QDir>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>

#include "app/desktop/font_files.h"

QString system_font_file(const QString& family) {
    // As Qt's Windows font database reads them: each value's name is a font's name, or several
    // joined by "&", with " (TrueType)" or the sizes of a raster font after it; its value is the
    // file, whole or in the system's fonts folder.
    static const QString keys[] = {
        QStringLiteral(
            "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts"),
        QStringLiteral("HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts"),
    };
    for (const QString& key : keys) {
        const QSettings fonts(key, QSettings::NativeFormat);
        for (const QString& name : fonts.allKeys()) {
            QString names = name;
            names.remove(QStringLiteral("(TrueType)"));
            const qsizetype sizes =
                names.indexOf(QRegularExpression(QStringLiteral("\\s\\d+(,\\d+)*\\s*$")));
            if (sizes >= 0) names.truncate(sizes);
            bool listed = false;
            for (const QString& one : names.split(QLatin1Char('&'))) {
                if (one.trimmed().compare(family, Qt::CaseInsensitive) == 0) listed = true;
            }
            if (!listed) continue;
            const QString file = fonts.value(name).toString();
            if (file.isEmpty()) continue;
            return QDir::isAbsolutePath(file)
                       ? file
                       : QDir(QStandardPaths::writableLocation(QStandardPaths::FontsLocation))
                             .filePath(file);
        }
    }
    return {};
}
