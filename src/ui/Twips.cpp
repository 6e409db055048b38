#include "Twips.h"

namespace quillmar {

QRect TwipsRect(int x, int y, int width, int height) { return QRect(Px(x), Px(y), Px(width), Px(height)); }

}  // namespace quillmar
