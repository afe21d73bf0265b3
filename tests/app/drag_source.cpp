// A stand-in for a file manager in the window's tests on a real X server: a small window that,
// when pressed, drags the files named on its command line as file URLs, offering a copy or a
// move as a file manager does. It prints, one line each, what a test waits for: "dragging" once
// the drag has begun, "offered copy" while the window under the pointer would take the files as
// a copy, and how the drag ended: copied, moved or ignored.
#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QUrl>
#include <QWidget>
#include <cstdio>

namespace {

void say(const char* line) {
    std::puts(line);
    std::fflush(stdout);
}

class DragSource : public QWidget {
  public:
    explicit DragSource(QList<QUrl> urls) : urls_(std::move(urls)) {
        setWindowTitle(QStringLiteral("drag source"));
        resize(160, 120);
    }

  protected:
    void mousePressEvent(QMouseEvent*) override {
        auto* data = new QMimeData;
        data->setUrls(urls_);
        auto* drag = new QDrag(this);
        drag->setMimeData(data);
        QObject::connect(drag, &QDrag::actionChanged, this, [](Qt::DropAction action) {
            if (action == Qt::CopyAction) say("offered copy");
        });
        say("dragging");
        const Qt::DropAction action = drag->exec(Qt::CopyAction | Qt::MoveAction);
        say(action == Qt::CopyAction ? "copied" : action == Qt::MoveAction ? "moved" : "ignored");
    }

  private:
    QList<QUrl> urls_;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QList<QUrl> urls;
    for (const QString& path : QApplication::arguments().mid(1)) {
        urls << QUrl::fromLocalFile(path);
    }
    DragSource source(urls);
    source.move(20, 20);
    source.show();
    return QApplication::exec();
}
