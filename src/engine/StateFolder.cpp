#include "StateFolder.h"

#include "TreeOps.h"

namespace quillmar {

bool OwnStateFolder(FileSystem& fs, const std::string& folder, std::uint32_t user) {
    FileInfo info;
    return fs.Lstat(WithoutTrailingSeparators(folder), info) && info.type == FileType::Directory &&
           info.uid == user && (info.mode & 022) == 0;
}

}  // namespace quillmar
