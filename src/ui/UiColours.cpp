#include "UiColours.h"

#include <cmath>

namespace quillmar {

namespace {

double Channel(double value) {
    value /= 255.0;
    return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

double Luminance(const QColor& colour) {
    return 0.2126 * Channel(colour.red()) + 0.7152 * Channel(colour.green()) + 0.0722 * Channel(colour.blue());
}

QColor Mix(const QColor& from, const QColor& to, double share) {
    auto channel = [share](int a, int b) { return static_cast<int>(std::lround(a + (b - a) * share)); };
    return QColor(channel(from.red(), to.red()), channel(from.green(), to.green()), channel(from.blue(), to.blue()));
}

}  // namespace

double ContrastRatio(const QColor& a, const QColor& b) {
    double la = Luminance(a), lb = Luminance(b);
    if (la < lb) std::swap(la, lb);
    return (la + 0.05) / (lb + 0.05);
}

QColor Readable(const QColor& wanted, const QColor& background) {
    if (ContrastRatio(wanted, background) >= kReadableContrast) return wanted;
    // Below this luminance a background needs lighter text, above it darker; at the limit
    // black and white both reach the ratio.
    const QColor extreme = Luminance(background) < 0.18 ? QColor(Qt::white) : QColor(Qt::black);
    for (int step = 1; step <= 20; ++step) {
        QColor mixed = Mix(wanted, extreme, step / 20.0);
        if (ContrastRatio(mixed, background) >= kReadableContrast) return mixed;
    }
    return extreme;
}

bool IsDarkPalette(const QPalette& palette) {
    return Luminance(palette.color(QPalette::Window)) < Luminance(palette.color(QPalette::WindowText));
}

QColor LinkColour(const QPalette& palette, const QColor& background) {
    return Readable(IsDarkPalette(palette) ? palette.color(QPalette::Link) : QColor(0, 0, 255), background);
}

QColor AccentColour(const QPalette& palette, const QColor& background) {
    return Readable(IsDarkPalette(palette) ? palette.color(QPalette::Highlight) : QColor(0, 0, 128), background);
}

QColor BannerColour(const QPalette& palette) {
    return IsDarkPalette(palette) ? palette.color(QPalette::Base) : QColor(Qt::white);
}

}  // namespace quillmar
