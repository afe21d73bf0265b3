// Where the window looks for its icon file.
#pragma once

#include <QString>
#include <QStringList>

inline const QString window_icon_file_name = QStringLiteral("final_merged_icon.ico");

// The candidates in the order they are tried: the current folder; the folder of the program's own
// files (the installed data folder when the program runs installed, else the executable's own
// folder, a build tree); and the executable's folder when installed (an empty candidate
// otherwise).
QStringList window_icon_candidates(const QString& executable_folder);

class QWidget;

// Makes the first candidate that exists `window`'s icon, or leaves the toolkit's default icon.
// Cosmetic: no failure shows.
void set_window_icon(QWidget* window);
