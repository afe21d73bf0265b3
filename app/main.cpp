// Veskaro's desktop window.
#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QMainWindow>
#include <QScreen>
#include <QTranslator>

#include "app/fonts.h"
#include "app/ico_generator_app.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);

    // The standard dialogs and buttons speak the window's language whatever the system's is.
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    QTranslator qt_texts;
    if (qt_texts.load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QApplication::installTranslator(&qt_texts);
    }

    QMainWindow root;
    QApplication::setFont(window_font(10));
    ICOGeneratorApp app(&root);

    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    const int width = root.width();
    const int height = root.height();
    const QRect screen = root.screen()->geometry();
    const int x = screen.width() / 2 - width / 2;
    const int y = screen.height() / 2 - height / 2;
    root.move(x, y);
    root.show();
    return QApplication::exec();
}
