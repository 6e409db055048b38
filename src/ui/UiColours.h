// Colours that follow the desktop's palette: the designed blues and greys on a light palette,
// colours taken from the palette's link and highlight roles on a dark one, and every text
// colour pushed lighter or darker until it stands out from its background.
#pragma once

#include <QColor>
#include <QPalette>

namespace quillmar {

/// The contrast ratio of two colours, 1 (equal) to 21 (black on white).
double ContrastRatio(const QColor& a, const QColor& b);

/// The least contrast a text keeps against its background.
inline constexpr double kReadableContrast = 4.5;

/// `wanted` when it stands out from `background` by kReadableContrast, else `wanted` mixed
/// with black or white (whichever the background needs) until it does.
QColor Readable(const QColor& wanted, const QColor& background);

/// True when the palette draws light text on dark windows.
bool IsDarkPalette(const QPalette& palette);

/// Links and highlighted texts: pure blue on a light palette, the palette's link colour on a
/// dark one; readable on `background`.
QColor LinkColour(const QPalette& palette, const QColor& background);
/// The dark blue of the description box: navy on a light palette, the highlight colour on a
/// dark one; readable on `background`.
QColor AccentColour(const QPalette& palette, const QColor& background);
/// The title banner: white on a light palette, the palette's base colour on a dark one.
QColor BannerColour(const QPalette& palette);

}  // namespace quillmar
