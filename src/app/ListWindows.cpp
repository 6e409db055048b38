#include "ListWindows.h"

#include "formPreviewFactory.h"

namespace quillmar {

ListWindowFactory ListWindows() { return MakeFormPreviewFactory(); }

}  // namespace quillmar
