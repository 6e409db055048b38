#pragma once

#include <string>

namespace quillmar {

/// What an action does, in one or two lines joined by CR LF; "" for a number outside 0 to 9.
std::string GetActionDescription(int action);

}  // namespace quillmar
