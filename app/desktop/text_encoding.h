// The encoding in which the window's texts reach the rest of the desktop.
#pragma once

// Makes the C library's character type UTF-8 when the environment names no UTF-8 locale (a
// minimal system, a container, a session started with LANG unset), keeping the environment's
// other categories. Qt encodes every title it gives the X server in UTF-8, but it converts the
// title of the window manager's older property (WM_NAME, which some window managers and tools
// read) through the C library's locale: without this, the Chinese titles arrive there as mojibake.
// Call it after the QApplication is made, which sets the locale from the environment, and before
// any window exists. It does nothing on Windows, whose titles are UTF-16.
void use_utf8_characters();
