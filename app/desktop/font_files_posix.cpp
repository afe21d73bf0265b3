/*
 * Names no file, so fit_emoji_to_text adds no font here.
 */
#include "app/desktop/font_files.h"

QString system_font_file(const QString&) { return {}; }
