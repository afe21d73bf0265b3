// The pictures that files and folders given to the window stand for.
#pragma once

#include <QStringList>

// The pictures `paths` stand for (files and folders, dropped on the window, chosen in the file
// dialog or named on the command line), as absolute paths in their order: a file is itself,
// whatever it holds, since it was named; a folder gives its files whose names are those of the
// picture formats this build reads (as the file dialog's filters list them, in either case),
// ordered by name, and nothing of its subfolders. An empty path gives nothing.
QStringList pictures_in(const QStringList& paths);

// Whether any of `paths` is a folder.
bool any_folder(const QStringList& paths);
