#include "QtDesktop.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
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

void QtDesktop::Notify(const QString& title, const QString& text) {
    if (!m_display) return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface() ||
        !bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.Notifications")))
        return;
    QDBusInterface notifications(QStringLiteral("org.freedesktop.Notifications"),
                                 QStringLiteral("/org/freedesktop/Notifications"),
                                 QStringLiteral("org.freedesktop.Notifications"), bus);
    // Waited for, briefly: a batch ends the program right after its last run.
    notifications.setTimeout(2000);
    notifications.call(QStringLiteral("Notify"), QStringLiteral("Quillmar"), 0u,
                       QStringLiteral("io.github.quillmar.quillmar"), title, text, QStringList(), QVariantMap(), -1);
}

bool QtDesktop::CtrlHeld() {
    if (!m_display) return false;
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier);
}

}  // namespace quillmar
