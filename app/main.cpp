// Veskaro's desktop window.
#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QMainWindow>
#include <QSettings>
#include <QTranslator>
#include <filesystem>

#include "app/command_line.h"
#include "app/desktop/emoji_size.h"
#include "app/desktop/fonts.h"
#include "app/desktop/qt_texts_in_chinese.h"
#include "app/desktop/text_encoding.h"
#include "app/desktop/window_placement.h"
#include "app/texts.h"
#include "app/window/ico_generator_app.h"
#include "icon/last_resort.h"
#include "icon/naming.h"
#include "icon/svg_helper.h"

int main(int argc, char** argv) {
    veskaro::end_with_message_on_terminate();
    QApplication application(argc, argv);
    use_utf8_characters();

    // The standard dialogs and buttons speak the window's language whatever the system's is.
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    // They are built in as a resource where Qt is linked in (Windows), and lie in Qt's own
    // translations folder elsewhere.
    QTranslator qt_texts;
    if (qt_texts.load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                      QStringLiteral(":/translations")) ||
        qt_texts.load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QApplication::installTranslator(&qt_texts);
    }
    QtTextsInChinese missing_qt_texts;
    QApplication::installTranslator(&missing_qt_texts);

    const QStringList pictures = pictures_from_command_line(application);

    // Before the window exists, so its widgets are measured in it from the start: the window is
    // made as tall as they are.
    QFont font = window_font(10);
    fit_emoji_to_text(font, texts::with_emoji());
    QApplication::setFont(font);
    QMainWindow root;
    const std::filesystem::path program_folder =
        veskaro::path_from_utf8(QCoreApplication::applicationDirPath().toStdString());
    ICOGeneratorApp app(
        &root, {.desktop = std::make_unique<QtDesktop>(),
                // The user's own settings of this program, where the system keeps them.
                .settings = std::make_unique<StoredSettings>(std::make_unique<QSettings>(
                    QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Veskaro"),
                    QStringLiteral("Veskaro"))),
                // SVG is drawn by veskaro-svg-helper, installed where the build says, from this
                // program's folder.
                .svg_helper = veskaro::svg_helper_in(program_folder / VESKARO_SVG_HELPER_FROM_BIN),
                .program_folder = program_folder});

    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    show_on_screen(&root);
    // "Open with Veskaro" from a file manager: `veskaro FILE` starts with the picture chosen.
    // The window is on the screen first, so a box about what was named opens over it.
    if (!pictures.isEmpty()) app.model().open_paths(pictures);
    return QApplication::exec();
}
