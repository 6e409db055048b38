// What the process learns from its environment: the display, the terminal, the log's place.
#pragma once

#include <string>

namespace quillmar {

/// True when DISPLAY or WAYLAND_DISPLAY names a display.
bool DisplayAvailable();
/// False when the display named is gone: a local X or Wayland display whose socket nobody
/// listens on. With QT_QPA_PLATFORM, the display of the platforms it names (none for one
/// that draws on no display, such as offscreen).
bool DisplayAnswers();
/// True when standard output (fd 1) or standard error (fd 2) is a terminal.
bool StdoutIsTerminal();
bool StderrIsTerminal();
/// How many worker threads a run uses beside its main loop (RunState::workers): the number
/// in QUILLMAR_WORKERS when it is a whole number from 1 up ("1": one worker, for a run close to
/// a serial one), else the CPUs this process may run on (its affinity, so `taskset -c 0,1`
/// gives 2); the engine caps it at kMostWorkers.
int WorkersWanted();
/// The number QUILLMAR_WORKERS asks for, as WorkersWanted reads it; 0 when it asks none.
int WorkersAskedFor();
/// The user's home: $HOME when it is absolute, else the home the password database gives the
/// user the process runs as; "" when neither says.
std::string HomeFolder();
/// An XDG base folder: the variable's value when it is an absolute path (a relative one is
/// ignored), else the home folder followed by belowHome ("XDG_STATE_HOME", ".local/state");
/// "" without a home.
std::string XdgFolder(const char* variable, const char* belowHome);
/// Creates every missing folder of the path with mode 0700, as folders of the user's own state
/// must be; a failure is left to the first write.
void MakeOwnFolders(const std::string& folder);
/// $XDG_STATE_HOME/Quillmar/Quillmar.log (the home's .local/state/... when XDG_STATE_HOME is
/// unset or not absolute). Its missing folders are created with mode 0700.
std::string DefaultLogFile();
/// The same path, with nothing made: for a reader that must leave the disk as it is.
std::string LogFileLocation();
/// $XDG_CONFIG_HOME/Quillmar/Quillmar.conf (the home's .config/... when XDG_CONFIG_HOME is
/// unset or not absolute); "" without a home.
std::string DefaultSettingsFile();

}  // namespace quillmar
