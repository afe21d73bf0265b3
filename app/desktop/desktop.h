// The modal dialogs, message boxes and the file manager, behind one small interface so tests
// can answer them.
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

class Desktop {
  public:
    virtual ~Desktop() = default;

    // The chosen files' full paths, one or `several`, or none when the user cancelled.
    virtual QStringList choose_files(QWidget* parent, const QString& title, const QString& filters,
                                     bool several) = 0;
    // The chosen folder's full path, the dialog opening in `start`; or an empty text when the
    // user cancelled.
    virtual QString choose_folder(QWidget* parent, const QString& title, const QString& start) = 0;
    virtual void show_information(QWidget* parent, const QString& title, const QString& text) = 0;
    virtual void show_warning(QWidget* parent, const QString& title, const QString& text) = 0;
    virtual void show_error(QWidget* parent, const QString& title, const QString& text) = 0;
    // True when the answer is Yes, the default answer.
    virtual bool ask_yes_no(QWidget* parent, const QString& title, const QString& text) = 0;
    // The same for a step that cannot be undone: No is the default answer.
    virtual bool ask_risky_yes_no(QWidget* parent, const QString& title, const QString& text) = 0;
    // False when the file manager could not be asked to open the folder.
    virtual bool open_folder(const QString& folder) = 0;
};

// The real thing: Qt's own file dialog and the window's message boxes, which read in the
// program's language everywhere and fit the screen they open on.
class QtDesktop : public Desktop {
  public:
    QStringList choose_files(QWidget* parent, const QString& title, const QString& filters,
                             bool several) override;
    QString choose_folder(QWidget* parent, const QString& title, const QString& start) override;
    void show_information(QWidget* parent, const QString& title, const QString& text) override;
    void show_warning(QWidget* parent, const QString& title, const QString& text) override;
    void show_error(QWidget* parent, const QString& title, const QString& text) override;
    bool ask_yes_no(QWidget* parent, const QString& title, const QString& text) override;
    bool ask_risky_yes_no(QWidget* parent, const QString& title, const QString& text) override;
    bool open_folder(const QString& folder) override;
};
