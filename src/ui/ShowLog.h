// The log viewer: the action log in the list window, or handed to the desktop when it is large.
#pragma once

#include <string>

#include "ListWindow.h"

namespace quillmar {

class ListWindowHost;

void ShowLog(ListWindowHost& host, const ListWindowFactory& factory, const std::string& logFile);

}  // namespace quillmar
