#pragma once

#include <QRect>

namespace quillmar {

// Designs are given in twips; 15 twips are one pixel.
inline constexpr int kTwipsPerPixel = 15;
inline int Px(int twips) { return (twips + (twips >= 0 ? kTwipsPerPixel / 2 : -kTwipsPerPixel / 2)) / kTwipsPerPixel; }
QRect TwipsRect(int x, int y, int width, int height);

}  // namespace quillmar
