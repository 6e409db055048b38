// The log viewer: the action log's lines in the list window, which also offers to open the file
// in the desktop's own program.
#pragma once

#include <cstdint>
#include <string>

#include "ListWindow.h"

namespace quillmar {

class ListWindowHost;

// The viewer shows this many bytes of a log at most (about four million lines); the rest is
// left to the desktop's program, which the viewer's "Open Log File" starts.
inline constexpr std::uint64_t kLargestShownLog = 256u << 20;

// "There is not logged actions." when the log is missing; else the log is shown in a list
// window made by the factory, modally, however long it is.
void ShowLog(ListWindowHost& host, const ListWindowFactory& factory, const std::string& logFile);

}  // namespace quillmar
