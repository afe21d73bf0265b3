// The widgets need one QApplication for the whole test program.
#include <gtest/gtest.h>
#include <QApplication>
#include <QDir>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // The real widgets, without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
#ifdef Q_OS_WIN
    // On Windows the offscreen platform reads fonts from one folder only, Qt's own, which a
    // statically linked Qt does not have. Under wine on the build machine, the Chinese fonts the
    // Linux tests draw with are there to be read (wine passes no QT_ variable on, so it is set
    // here), and the window's text is then measured as on Linux.
    const QString noto = QStringLiteral("Z:/usr/share/fonts/opentype/noto");
    if (qEnvironmentVariableIsEmpty("QT_QPA_FONTDIR") && QDir(noto).exists()) {
        qputenv("QT_QPA_FONTDIR", QDir::toNativeSeparators(noto).toUtf8());
    }
#endif
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
