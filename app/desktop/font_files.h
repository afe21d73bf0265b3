// Where the system keeps its fonts' files.
#pragma once

#include <QString>

// The file of the installed font family `family`, as the system lists it; empty when it lists
// none. Windows lists its fonts' files in the registry, where Qt's own font database finds them.
// Elsewhere nothing is looked up: fontconfig tells Qt everything it needs, and an empty text is
// returned.
QString system_font_file(const QString& family);
