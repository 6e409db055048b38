#include "Screenshot.h"

#include <QApplication>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <cstdio>

#include "formSync.h"

namespace quillmar {

namespace {

// Time for the window manager and the first paints once a window is up.
constexpr int kSettleMs = 500;
// How often, and for how long, to look for the list window while the preview runs.
constexpr int kPollMs = 100;
constexpr int kPollLimit = 300;

bool SavePicture(QWidget& widget, const QByteArray& path) {
    if (widget.grab().save(QString::fromLocal8Bit(path), "PNG")) return true;
    std::fprintf(stderr, "quillmar: could not save the screenshot to %s\n", path.constData());
    return false;
}

// Waits for the list window to be the active modal window, lets it paint, saves it and closes
// it. A preview that ends without one (a message box, say) closes what is modal and says so.
void SaveModalWhenUp(const QByteArray& path, int triesLeft) {
    QTimer::singleShot(kPollMs, qApp, [path, triesLeft] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal && triesLeft > 0) {
            SaveModalWhenUp(path, triesLeft - 1);
            return;
        }
        if (!modal) {
            std::fprintf(stderr, "quillmar: no list window appeared for the screenshot\n");
            return;
        }
        QPointer<QWidget> shown(modal);
        QTimer::singleShot(kSettleMs, qApp, [shown, path] {
            if (!shown) return;
            if (shown->objectName() != QLatin1String("formPreview"))
                std::fprintf(stderr, "quillmar: the screenshot shows %s, not the list window\n",
                             qPrintable(shown->objectName()));
            SavePicture(*shown, path);
            shown->close();
        });
    });
}

}  // namespace

void ScheduleScreenshot(formSync& window) {
    const QByteArray path = qgetenv("QUILLMAR_SCREENSHOT");
    if (path.isEmpty()) return;
    QByteArray which = qgetenv("QUILLMAR_SCREENSHOT_WINDOW");
    if (which.isEmpty()) which = "main";
    const char* button = which == "pairs" ? "btnPairs" : which == "preview" ? "btnPreview" : nullptr;
    if (!button && which != "main") {
        std::fprintf(stderr, "quillmar: QUILLMAR_SCREENSHOT_WINDOW is main, pairs or preview, not %s\n",
                     which.constData());
        QTimer::singleShot(0, &window, [&window] { window.close(); });
        return;
    }
    QTimer::singleShot(kSettleMs, &window, [&window, path, button] {
        if (button) {
            // The click returns when the list window, shown modally, has been closed.
            SaveModalWhenUp(path, kPollLimit);
            if (auto* control = window.findChild<QPushButton*>(QLatin1String(button))) control->click();
        } else {
            SavePicture(window, path);
        }
        window.close();
    });
}

}  // namespace quillmar
