// The list window the program shows: pair manager, preview list and log viewer.
#pragma once

#include "ListWindow.h"

namespace quillmar {

ListWindowFactory ListWindows();

}  // namespace quillmar
