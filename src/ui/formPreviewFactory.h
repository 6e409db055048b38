// The factory the main window creates its list windows with.
#pragma once

#include "ListWindow.h"

namespace quillmar {

class formPreview;

// Each call makes a new formPreview owned by the host's owner widget. The window it returns
// may be dropped at any time, also from inside one of the window's own commands (a run
// started from it ends by closing it): the window then goes away once that command is over.
ListWindowFactory MakeFormPreviewFactory();

// The window behind a list window made by that factory; nullptr for any other list window,
// and once the window itself is gone.
formPreview* FormPreviewOf(ListWindow* window);

}  // namespace quillmar
