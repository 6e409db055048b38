#include "QtDesktop.h"

#include <QDesktopServices>
#include <QFile>
#include <QGuiApplication>
#include <QUrl>

namespace quillmar {

void QtDesktop::OpenPath(const std::string& path) {
    if (path.empty() || !m_display) return;
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFile::decodeName(QByteArray::fromStdString(path))));
}

void QtDesktop::OpenUrl(const QString& address) {
    if (address.isEmpty() || !m_display) return;
    // A plain path opens as a file; anything with a scheme as the address it is.
    QUrl url = address.startsWith(QLatin1Char('/')) ? QUrl::fromLocalFile(address) : QUrl(address);
    QDesktopServices::openUrl(url);
}

bool QtDesktop::CtrlHeld() {
    if (!m_display) return false;
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier);
}

}  // namespace quillmar
