// What the program is started with: pictures, or a question about the program.
#pragma once

#include <QStringList>

class QCoreApplication;

// The pictures named on `application`'s command line ("Open with Veskaro" from a file manager
// runs `veskaro FILE`). `--help` (or `-h`) and `--version` are answered, on standard output or,
// where a program has no console, in a message box, and end the program with status 0; any other
// option is refused with a message and ends it with status 1. `--` ends the options, for a
// picture whose name begins with "-".
QStringList pictures_from_command_line(const QCoreApplication& application);
