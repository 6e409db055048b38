// The log viewer: the action log's lines in the list window, or the whole file handed to the
// desktop when it is too large for the list.
#pragma once

#include <string>

#include "ListWindow.h"

namespace quillmar {

class ListWindowHost;

// Logs of this many bytes or more are opened with the desktop's default application.
inline constexpr unsigned kLargestShownLog = 64000;

// "There is not logged actions." when the log is missing; a log of 64,000 bytes or more goes
// to the desktop; any other is shown in a list window made by the factory, modally.
void ShowLog(ListWindowHost& host, const ListWindowFactory& factory, const std::string& logFile);

}  // namespace quillmar
