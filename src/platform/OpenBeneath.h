// Opening a folder below a folder handle without following any link on the way.
#pragma once

#include <string>

namespace quillmar {

/// Opens the folder `relative` ("a/b") below the folder handle `base` as an O_PATH handle,
/// refusing every link on the way (ELOOP) and every way out of base ("..": EXDEV); -1 with
/// errno set on failure. Uses openat2 (RESOLVE_NO_SYMLINKS | RESOLVE_BENEATH); where the
/// kernel has none, or with `walk`, it goes folder by folder with O_NOFOLLOW. With `forReading`
/// the handle is opened O_RDONLY, so that its entries can be read.
int OpenFolderBeneath(int base, const std::string& relative, bool walk = false, bool forReading = false);

}  // namespace quillmar
