// What the desktop around the main window sees of it: drops from a file manager onto the source
// and target boxes, and the progress of a run in the window's title.
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QComboBox>
#include <QMimeData>
#include <QUrl>
#include <algorithm>

#include "FileQueries.h"
#include "Path.h"
#include "UiText.h"
#include "formSync.h"

namespace quillmar {

namespace {

// The path of the first local file among the dropped addresses, as bytes: a name that is not
// valid UTF-8 arrives percent-encoded and is decoded byte for byte. "" when there is none.
std::string DroppedPath(const QMimeData* data) {
    if (!data || !data->hasUrls()) return {};
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile()) continue;
        const QByteArray encoded = url.path(QUrl::FullyEncoded).toLatin1();
        const QByteArray path = QByteArray::fromPercentEncoding(encoded);
        if (!path.isEmpty() && path.front() == '/') return path.toStdString();
    }
    return {};
}

}  // namespace

// The source box with its icon and caption, and the target box with its.
int formSync::DropBox(QObject* watched) const {
    if (watched == cmbSource || watched == cmbSource->lineEdit() || watched == Image2[0] || watched == lblFile[0])
        return 0;
    if (watched == cmbTarget || watched == Image2[1] || watched == lblFile[1]) return 1;
    return -1;
}

// A drop fills the box as the folder dialog or the file dialog would: a folder with its
// trailing separator, a file as it is. Other drops (text, web addresses) are refused; a box
// that a run has disabled takes none.
bool formSync::DropEvent(int box, QEvent* event) {
    switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* drag = static_cast<QDragMoveEvent*>(event);
            if (BoxEdit(box)->isEnabled() && !DroppedPath(drag->mimeData()).empty()) {
                drag->setDropAction(Qt::CopyAction);
                drag->accept();
            } else {
                drag->ignore();
            }
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            std::string path = DroppedPath(drop->mimeData());
            if (path.empty() || !BoxEdit(box)->isEnabled()) {
                drop->ignore();
                return true;
            }
            if (FolderExists(*m_fs, path)) path = AddBackslash(path);
            SetBoxText(box, FromBytes(path));
            BoxEdit(box)->setFocus(Qt::OtherFocusReason);
            drop->setDropAction(Qt::CopyAction);
            drop->accept();
            return true;
        }
        default:
            return false;
    }
}

// The blue "Source:" and "Target:" captions are underlined while the pointer is over them.
void formSync::UnderlineUnderPointer(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Enter && event->type() != QEvent::Leave) return;
    for (QLabel* caption : lblFile)
        if (watched == caption) {
            QFont font = caption->font();
            font.setUnderline(event->type() == QEvent::Enter);
            caption->setFont(font);
        }
}

// A run of more than ten seconds that nobody watched (the window was not the active one, or
// never shown, as in a hidden batch) ends with a desktop notification of its summary, which
// counts the errors when there were any.
void formSync::RunFinished(const std::string& summary, long long seconds, int errors) {
    if (m_mirror) m_mirror->RunFinished(summary, seconds, errors);
    if (seconds <= 10 || isActiveWindow()) return;
    m_desktop->Notify(errors > 0 ? QStringLiteral("Quillmar: the run logged errors") : QStringLiteral("Quillmar"),
                      FromBytes(summary));
}

// "42% - Quillmar" while a run goes, from the overall bar; "Quillmar" otherwise.
void formSync::ShowTitleProgress() {
    if (!IsRunning()) return;
    const int box = shpTotalBox->width();
    const int percent = box > 0 ? std::clamp(shpTotal->width() * 100 / box, 0, 100) : 0;
    setWindowTitle(QString::number(percent) + QStringLiteral("% - Quillmar"));
}

}  // namespace quillmar
