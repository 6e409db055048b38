#include "ListWindows.h"

namespace quillmar {

ListWindowFactory ListWindows() { return {}; }

}  // namespace quillmar
