// Checks that every text a window shows stands out from what is drawn behind it: the window is
// drawn into a picture, the background behind each text is the colour found most in the text's
// place there, and the text's colour is its palette's foreground colour.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QMap>
#include <QStyle>
#include <QWidget>
#include <cstdlib>
#include <string>
#include <vector>

#include "UiColours.h"

namespace quillmar::test {

// Light: the style's own palette. Dark: the roles as a dark desktop theme sets them, its link
// and highlight blues included.
inline QPalette LightPalette() { return QApplication::style()->standardPalette(); }
inline QPalette DarkPalette() {
    QPalette p;
    const QColor window(0x35, 0x35, 0x35), base(0x2a, 0x2a, 0x2a), text(0xee, 0xee, 0xee);
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::Window, window);
        p.setColor(group, QPalette::WindowText, text);
        p.setColor(group, QPalette::Base, base);
        p.setColor(group, QPalette::AlternateBase, window);
        p.setColor(group, QPalette::Text, text);
        p.setColor(group, QPalette::Button, QColor(0x44, 0x44, 0x44));
        p.setColor(group, QPalette::ButtonText, text);
        p.setColor(group, QPalette::Highlight, QColor(0x15, 0x53, 0x9e));
        p.setColor(group, QPalette::HighlightedText, Qt::white);
        p.setColor(group, QPalette::Link, QColor(0x1b, 0x6a, 0xcb));
        p.setColor(group, QPalette::ToolTipBase, base);
        p.setColor(group, QPalette::ToolTipText, text);
    }
    return p;
}

// Sets the application's palette for the lifetime of the object.
class PaletteScope {
public:
    explicit PaletteScope(const QPalette& palette) : m_old(QApplication::palette()) {
        QApplication::setPalette(palette);
    }
    ~PaletteScope() { QApplication::setPalette(m_old); }

private:
    QPalette m_old;
};

inline QColor MostFrequentColour(const QImage& image, const QRect& place) {
    QMap<QRgb, int> counts;
    const QRect inside = place.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x) ++counts[image.pixel(x, y) | 0xff000000u];
    QRgb best = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) most = it.value(), best = it.key();
    return QColor(best);
}

// Each visible, enabled control of `window` that shows a text, and the colour it draws it in.
struct ShownText {
    QWidget* widget;
    QString text;
    QColor colour;
    // A push button's or a drop-down list's face is a gradient the style makes from the
    // palette's button colour: that colour is its background, not a colour of the picture.
    bool onButtonFace = false;
};
inline std::vector<ShownText> ShownTexts(QWidget& window) {
    std::vector<ShownText> found;
    for (QWidget* w : window.findChildren<QWidget*>()) {
        if (!w->isVisibleTo(&window) || !w->isEnabled() || w->width() <= 0 || w->height() <= 0) continue;
        QString text;
        QPalette::ColorRole role = w->foregroundRole();
        bool face = false;
        if (auto* label = qobject_cast<QLabel*>(w)) {
            text = label->text();
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            text = button->text();
            face = qobject_cast<QPushButton*>(w) != nullptr;
        } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            text = edit->text();
            role = QPalette::Text;
        } else if (auto* combo = qobject_cast<QComboBox*>(w); combo && !combo->isEditable()) {
            text = combo->currentText();
            role = QPalette::ButtonText;
            face = true;
        } else if (auto* list = qobject_cast<QListWidget*>(w); list && list->count() > 0) {
            text = list->item(0)->text();
            role = QPalette::Text;
        }
        if (text.trimmed().isEmpty()) continue;
        found.push_back({w, text, w->palette().color(QPalette::Active, role), face});
    }
    return found;
}

// Every text of the shown window keeps kReadableContrast against its background.
inline void ExpectReadable(QWidget& window, const char* paletteName) {
    window.activateWindow();
    const QImage picture = window.grab().toImage();
    if (const char* keep = std::getenv("QUILLMAR_KEEP_PICTURES"))
        picture.save(QString::fromLocal8Bit(keep) + "/" + window.objectName() + "-" + paletteName + ".png");
    const std::vector<ShownText> texts = ShownTexts(window);
    EXPECT_GE(texts.size(), 4u);  // the log viewer shows the fewest: title, list, credits, Close
    for (const ShownText& t : texts) {
        QRect place(t.widget->mapTo(&window, QPoint(0, 0)), t.widget->size());
        if (auto* list = qobject_cast<QListWidget*>(t.widget))
            place = QRect(list->viewport()->mapTo(&window, QPoint(0, 0)), list->viewport()->size());
        const QColor background = t.onButtonFace ? t.widget->palette().color(QPalette::Active, QPalette::Button)
                                                 : MostFrequentColour(picture, place);
        EXPECT_GE(ContrastRatio(t.colour, background), kReadableContrast)
            << paletteName << ": " << t.widget->objectName().toStdString() << " \"" << t.text.toStdString()
            << "\" in " << t.colour.name().toStdString() << " on " << background.name().toStdString();
    }
}

}  // namespace quillmar::test
