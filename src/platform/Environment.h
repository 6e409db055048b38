// What the process learns from its environment: the display, the terminal, the log's place.
#pragma once

#include <string>

namespace quillmar {

/// True when DISPLAY or WAYLAND_DISPLAY names a display.
bool DisplayAvailable();
/// True when standard output (fd 1) or standard error (fd 2) is a terminal.
bool StdoutIsTerminal();
bool StderrIsTerminal();
/// $XDG_STATE_HOME/Quillmar/Quillmar.log ($HOME/.local/state/... when XDG_STATE_HOME is unset
/// or not absolute). The folder is created when missing; a failure is left to the first write.
std::string DefaultLogFile();

}  // namespace quillmar
