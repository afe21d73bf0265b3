// Veskaro's desktop window.
#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QMainWindow>
#include <QTranslator>

#include "app/fonts.h"
#include "app/ico_generator_app.h"
#include "app/qt_texts_in_chinese.h"
#include "app/window_placement.h"
#include "icon/last_resort.h"

int main(int argc, char** argv) {
    veskaro::end_with_message_on_terminate();
    QApplication application(argc, argv);

    // The standard dialogs and buttons speak the window's language whatever the system's is.
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    QTranslator qt_texts;
    if (qt_texts.load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QApplication::installTranslator(&qt_texts);
    }
    QtTextsInChinese missing_qt_texts;
    QApplication::installTranslator(&missing_qt_texts);

    QMainWindow root;
    QApplication::setFont(window_font(10));
    ICOGeneratorApp app(&root);
    // "Open with Veskaro" from a file manager: `veskaro FILE` starts with the picture chosen.
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    if (!arguments.isEmpty()) app.open_paths(arguments);

    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    show_on_screen(&root);
    return QApplication::exec();
}
