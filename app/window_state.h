// What the user has chosen in the window, apart from the widgets that show it.
#pragma once

#include "app/text_variable.h"
#include "app/texts.h"

// The window's state: the controller reads and writes it, the view shows every change at once.
// Read and written on the UI thread only; a job works on copies taken when it starts.
struct WindowState {
    // The chosen picture's full path, as the system writes paths; empty until one is chosen.
    TextVariable png_path;
    // The icon file's name as typed, without ".ico".
    TextVariable output_name{texts::initial_output_name};
    // The status bar's text.
    TextVariable status_text{texts::ready};
};
