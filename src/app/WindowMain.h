// The program with its main window: everything but --help, --version, --log and a batch
// without a display. It lives in a module of its own (quillmar-window.so), which the program
// loads only when it shows a window, so that a batch from cron never maps Qt's widget and GUI
// libraries.
#pragma once

extern "C" {

/// The window's main: parses the command line again and runs the window (or a batch through
/// it), returning the exit status.
int QuillmarWindowMain(int argc, char** argv);

/// The name the program looks the entry up by.
#define QUILLMAR_WINDOW_ENTRY "QuillmarWindowMain"
}
