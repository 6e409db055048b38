#include "QtDialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QStringList>

namespace quillmar {

namespace {

QString FromBytes(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
std::string ToBytes(const QString& text) { return text.toUtf8().toStdString(); }

// Message texts join their lines with CR LF; a Qt label breaks at the LF alone.
QString BoxText(const std::string& text) {
    QString t = FromBytes(text);
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return t;
}

}  // namespace

QWidget* QtDialogs::Owner() const {
    if (QWidget* modal = QApplication::activeModalWidget()) return modal;
    return m_owner;
}

void QtDialogs::Message(MessageIcon icon, const std::string& title, const std::string& text) {
    QMessageBox::Icon qtIcon = QMessageBox::Information;
    if (icon == MessageIcon::Warning) qtIcon = QMessageBox::Warning;
    if (icon == MessageIcon::Question) qtIcon = QMessageBox::Question;
    QMessageBox box(qtIcon, FromBytes(title), BoxText(text), QMessageBox::Ok, Owner());
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

bool QtDialogs::Ask(const std::string& title, const std::string& text) {
    QMessageBox box(QMessageBox::Question, FromBytes(title), BoxText(text),
                    QMessageBox::Yes | QMessageBox::No, Owner());
    box.setTextFormat(Qt::PlainText);
    return box.exec() == QMessageBox::Yes;
}

std::string QtDialogs::BrowseForFolder(const std::string& title, const std::string& initial) {
    return ToBytes(QFileDialog::getExistingDirectory(Owner(), FromBytes(title), FromBytes(initial),
                                                     QFileDialog::ShowDirsOnly));
}

std::string QtDialogs::BrowseForFile(const std::string& filter, const std::string& title,
                                     const std::string& initial) {
    return ToBytes(
        QFileDialog::getOpenFileName(Owner(), FromBytes(title), FromBytes(initial), QtFileFilter(filter)));
}

QString QtFileFilter(const std::string& filter) {
    QStringList parts = FromBytes(filter).split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString name = parts[i];
        QString patterns = parts[i + 1];
        name.replace(QStringLiteral("*.*"), QStringLiteral("*"));
        patterns.replace(QStringLiteral("*.*"), QStringLiteral("*"));
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        if (!name.contains(QLatin1Char('('))) name += QStringLiteral(" (") + patterns + QLatin1Char(')');
        filters << name;
    }
    if (filters.isEmpty()) return QStringLiteral("All Files (*)");
    return filters.join(QStringLiteral(";;"));
}

}  // namespace quillmar
