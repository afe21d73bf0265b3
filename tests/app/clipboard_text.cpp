// The clipboard's text, for the window's tests on a real X server: a message box copies its text
// with the copy key, and this small program, another X client, prints what it reads there once
// there is any, as a user's paste would get it. It waits up to two minutes for a machine whose
// every core is busy, and ends with status 1 when nothing came.
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QElapsedTimer waited;
    waited.start();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const QString text = QGuiApplication::clipboard()->text();
        if (!text.isEmpty()) {
            std::fputs(text.toUtf8().constData(), stdout);
            std::fflush(stdout);
            QCoreApplication::exit(0);
        } else if (waited.elapsed() > 120'000) {
            QCoreApplication::exit(1);
        }
    });
    poll.start(100);
    return QApplication::exec();
}
