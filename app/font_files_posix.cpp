/*
 * Gives an empty text for each family, so fit_emoji_to_text adds no font file.
 */
#include "app/font_files.h"

QString system_font_file(const QString&) { return {}; }
