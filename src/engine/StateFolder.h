// Trust in the program's own state folder: who may write there may plant a journal, a log or
// a link, so only a real folder of the user's own that no one else may write in is used.
#pragma once

#include <cstdint>
#include <string>

#include "FileSystem.h"

namespace quillmar {

/// True when folder (a trailing separator allowed) is a real folder, not a link, owned by
/// user, and neither its group nor others may write in it.
bool OwnStateFolder(FileSystem& fs, const std::string& folder, std::uint32_t user);

}  // namespace quillmar
