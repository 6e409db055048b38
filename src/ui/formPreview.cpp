// The list window itself: its controls, loading, layout, the list's items and check
// notification, the labels of the current pair, and closing.
#include "formPreview.h"
#include "UiText.h"

#include <QAction>
#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <algorithm>
#include <vector>

#include "CheckList.h"
#include "Desktop.h"
#include "ListWindowHost.h"
#include "MakeControl.h"
#include "PairStore.h"
#include "PairWindow.h"
#include "Twips.h"
#include "UiColours.h"

namespace quillmar {

namespace {

// Tahoma and Verdana where installed, else the desktop's sans-serif at the same size.
QFont DesignFont(const QString& family, double points, bool bold = false) {
    QFont font(family);
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

void SetColour(QWidget* widget, QPalette::ColorRole role, const QColor& colour) {
    QPalette palette = widget->palette();
    palette.setColor(role, colour);
    widget->setPalette(palette);
}

const QString kPairManagerTitle = QStringLiteral("File & Folders Pairs");

// The lines with the most characters, a few dozen: one of them is the widest on screen, and
// measuring them all would take seconds for a large log.
QStringList LongestLines(const QStringList& lines) {
    constexpr qsizetype kMeasured = 64;
    std::vector<qsizetype> order(static_cast<std::size_t>(lines.size()));
    for (qsizetype i = 0; i < lines.size(); ++i) order[static_cast<std::size_t>(i)] = i;
    const auto end = order.begin() + std::min<qsizetype>(kMeasured, lines.size());
    std::partial_sort(order.begin(), end, order.end(),
                      [&lines](qsizetype a, qsizetype b) { return lines[a].size() > lines[b].size(); });
    QStringList longest;
    for (auto it = order.begin(); it != end; ++it) longest << lines[*it];
    return longest;
}

}  // namespace

formPreview::formPreview(ListWindowHost& host) : QDialog(host.ownerWidget()), m_host(host) {
    setObjectName(QStringLiteral("formPreview"));
    setWindowTitle(QStringLiteral("Quillmar"));
    setModal(true);
    setFont(DesignFont(QStringLiteral("Tahoma"), 8.25));
    CreateControls();
    CreateMenu();
    resize(Px(8970), Px(6510));
    // Smaller, the labels of the current pair would run under the buttons.
    setMinimumSize(lblAction->geometry().right() + btnRun->width() + btnClose->width() + Px(60),
                   lstFiles->y() + Px(1500) + btnClose->height());
    Form_Load();
}

formPreview::~formPreview() = default;

void formPreview::CreateControls() {
    shpTitle = MakeControl<QWidget>(this, {"shpTitle", TwipsRect(0, -15, 8970, 1020)});
    shpTitle->setAutoFillBackground(true);
    const QColor banner = BannerColour(palette());
    SetColour(shpTitle, QPalette::Window, banner);

    // The title and the description draw on the white banner and fill no background of their
    // own: the description's top overlaps the title's bottom, and a filled description would cut
    // off the title's descenders.
    lblTitle = MakeControl<QLabel>(this, {"lblTitle", TwipsRect(195, 150, 7455, 645)}, kPairManagerTitle);
    lblTitle->setTextFormat(Qt::PlainText);
    lblTitle->setFont(DesignFont(QStringLiteral("Tahoma"), 24, true));
    SetColour(lblTitle, QPalette::WindowText, Readable(QColor(160, 160, 160), banner));

    lblDescription = MakeControl<QLabel>(this, {"lblDescription", TwipsRect(225, 690, 8790, 270)});
    lblDescription->setTextFormat(Qt::PlainText);
    SetColour(lblDescription, QPalette::WindowText, Readable(palette().color(QPalette::Text), banner));

    lstFiles = new CheckList(this);
    lstFiles->setObjectName(QStringLiteral("lstFiles"));
    lstFiles->setFont(DesignFont(QStringLiteral("Verdana"), 8.25));
    lstFiles->setUniformItemSizes(true);
    lstFiles->setTextElideMode(Qt::ElideNone);
    lstFiles->setSelectionMode(QAbstractItemView::SingleSelection);
    lstFiles->setGeometry(TwipsRect(-1605, 975, 10575, 5010));
    lstFiles->installEventFilter(this);
    lstFiles->viewport()->installEventFilter(this);

    lblAction = MakeControl<QLabel>(this, {"lblAction", TwipsRect(1740, 5940, 4305, 240)});
    lblAction->setTextFormat(Qt::PlainText);
    lblAction->setFont(DesignFont(QStringLiteral("Tahoma"), 9.75, true));
    SetColour(lblAction, QPalette::WindowText, LinkColour(palette(), palette().color(QPalette::Window)));

    lblTarget = MakeControl<QLabel>(this, {"lblTarget", TwipsRect(1755, 6180, 4635, 240)});
    lblTarget->setTextFormat(Qt::PlainText);

    lblCredits = MakeControl<QLabel>(
        this, {"lblCredits", TwipsRect(105, 6135, 1650, 285), m_host.creditsAddress()},
        QStringLiteral("About Quillmar"));
    QFont creditsFont = DesignFont(QStringLiteral("Tahoma"), 8.25);
    creditsFont.setUnderline(true);
    lblCredits->setFont(creditsFont);
    SetColour(lblCredits, QPalette::WindowText, LinkColour(palette(), palette().color(QPalette::Window)));
    lblCredits->installEventFilter(this);

    btnRun = MakeControl<QPushButton>(
        this, {"btnRun", TwipsRect(6390, 6015, 1335, 435), QStringLiteral("Run selected actions")},
        QStringLiteral("&Run All"));
    btnRun->setFont(DesignFont(QStringLiteral("Tahoma"), 8.25, true));
    btnRun->setDefault(true);
    btnRun->setAutoDefault(false);

    btnClose = MakeControl<QPushButton>(this, {"btnClose", TwipsRect(7710, 6000, 1245, 450)},
                                        QStringLiteral("&Close"));
    btnClose->setFont(DesignFont(QStringLiteral("Tahoma"), 8.25, true));
    btnClose->setAutoDefault(false);

    // White buttons on a light palette; a dark one keeps its own, which its button text suits.
    if (!IsDarkPalette(palette()))
        for (QPushButton* button : {btnRun, btnClose}) SetColour(button, QPalette::Button, Qt::white);

    btnOpenLog = new QPushButton(QStringLiteral("&Open Log File"), this);
    btnOpenLog->setObjectName(QStringLiteral("btnOpenLog"));
    btnOpenLog->setToolTip(QStringLiteral("Open the log in the desktop's program for text files"));
    btnOpenLog->setFont(DesignFont(QStringLiteral("Tahoma"), 8.25, true));
    btnOpenLog->setAutoDefault(false);
    btnOpenLog->resize(std::max(btnOpenLog->sizeHint().width(), Px(1335)), btnClose->height());
    btnOpenLog->hide();
    connect(btnOpenLog, &QPushButton::clicked, this, [this] { m_host.desktop().OpenPath(m_logFile); });

    cmbRuns = new QComboBox(this);
    cmbRuns->setObjectName(QStringLiteral("cmbRuns"));
    cmbRuns->setToolTip(QStringLiteral("The kept runs, the last one first: choose one to see its log"));
    cmbRuns->setFont(DesignFont(QStringLiteral("Tahoma"), 8.25, false));
    cmbRuns->resize(Px(4200), btnClose->height());
    cmbRuns->hide();
    connect(cmbRuns, QOverload<int>::of(&QComboBox::activated), this, [this](int row) {
        if (m_openRun) m_openRun(row);
    });
    btnUndo = new QPushButton(QStringLiteral("&Undo Last Run"), this);
    btnUndo->setObjectName(QStringLiteral("btnUndo"));
    btnUndo->setToolTip(QStringLiteral("Take back the last run not taken back yet; a question says what it will do"));
    btnUndo->setFont(DesignFont(QStringLiteral("Tahoma"), 8.25, true));
    btnUndo->setAutoDefault(false);
    btnUndo->resize(std::max(btnUndo->sizeHint().width(), Px(1335)), btnClose->height());
    btnUndo->hide();
    connect(btnUndo, &QPushButton::clicked, this, [this] {
        if (m_undo) m_undo();
    });

    connect(btnRun, &QPushButton::clicked, this, [this] { btnRun_Click(); });
    connect(btnClose, &QPushButton::clicked, this, [this] { btnClose_Click(); });
    connect(lstFiles, &QListWidget::currentRowChanged, this, [this](int) { lstFiles_Click(); });
    connect(lstFiles, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex&) {
        BusyScope busy(*this);
        lstFiles_DblClick();
    });
    connect(lstFiles->model(), &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles) {
                if (!roles.contains(Qt::CheckStateRole)) return;
                for (int row = topLeft.row(); row <= bottomRight.row(); ++row) lstFiles_ItemCheck(row);
            });
    lstFiles->setFocus();
}

void formPreview::Form_Load() {
    m_unloaded = false;

    // A window loaded again starts as designed.
    lstFiles->clear();
    m_checkedCount = 0;
    lstFiles->ResetExtent();
    lstFiles->setPalette(QPalette());
    lblTitle->setText(kPairManagerTitle);
    lblDescription->clear();
    lblAction->clear();
    lblTarget->clear();
    btnRun->setVisible(true);
    btnOpenLog->setVisible(false);
    m_logFile.clear();
    cmbRuns->setVisible(false);
    cmbRuns->clear();
    m_openRun = nullptr;
    btnUndo->setVisible(false);
    m_undo = nullptr;
    for (QAction* option : mnuOption) option->setVisible(true);

    if (QWidget* owner = m_host.ownerWidget()) setWindowIcon(owner->windowIcon());
    lblCredits->setCursor(Qt::PointingHandCursor);
    lstFiles->viewport()->setCursor(PreviewMode ? Qt::ArrowCursor : Qt::PointingHandCursor);
    UpdateCheckTooltip();

    const QStringList names = m_host.actionNames();
    for (int i = 0; i < 10; ++i) mnuActionEntry[i]->setText(i < names.size() ? names[i] : QString());
    for (QAction* entry : mnuActionEntry) entry->setVisible(true);

    ReturnPairIndex = m_host.pairWindow().SelectedPair();
}

void formPreview::EnsureLoaded() {
    if (m_unloaded) Form_Load();
}

void formPreview::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    Form_Resize();
}

void formPreview::Form_Resize() {
    const int w = width();
    const int h = height();
    lblDescription->resize(w, lblDescription->height());
    btnClose->move(w - btnClose->width(), h - btnClose->height());
    btnRun->move(btnClose->x() - btnRun->width(), btnClose->y());
    btnOpenLog->move(btnClose->x() - btnOpenLog->width(), btnClose->y());
    btnUndo->move(btnOpenLog->x() - btnUndo->width(), btnClose->y());
    cmbRuns->setGeometry(std::max(0, btnUndo->x() - Px(4200)), btnClose->y(), std::min(Px(4200), btnUndo->x()),
                         btnClose->height());
    lstFiles->setGeometry(0, lstFiles->y(), w, h - btnClose->height() - lstFiles->y());
    lblCredits->move(lblCredits->x(), h - lblCredits->height());
    lblTarget->move(lblTarget->x(), h - lblTarget->height());
    lblAction->move(lblAction->x(), lblTarget->y() - lblAction->height());
    lblTarget->resize(btnRun->x() - lblTarget->x(), lblTarget->height());
    shpTitle->resize(w, shpTitle->height());
}

// --- What the main window and the run use ---

void formPreview::SetPreviewMode(bool preview) {
    EnsureLoaded();
    PreviewMode = preview;
    lstFiles->viewport()->setCursor(preview ? Qt::ArrowCursor : Qt::PointingHandCursor);
}

void formPreview::AddLine(const std::string& text, bool checked) {
    EnsureLoaded();
    const QByteArray bytes(text.data(), static_cast<qsizetype>(text.size()));
    const QString shown = QString::fromUtf8(bytes);
    AddItem(shown, bytes, 0, checked);
    lstFiles->WidenFor(shown);
}

void formPreview::SetTitle(const std::string& title) {
    EnsureLoaded();
    lblTitle->setText(QString::fromStdString(title));
}

void formPreview::ShowLogLines(const QStringList& lines) {
    EnsureLoaded();
    lstFiles->clear();
    m_checkedCount = 0;
    lstFiles->ResetExtent();
    // A log may hold a million lines: each item is made whole before it joins the list (so no
    // check notification runs), the view lays the list out once, and only the longest lines
    // are measured for the scroll range.
    lstFiles->setUpdatesEnabled(false);
    for (const QString& line : lines) {
        auto* item = new QListWidgetItem(line);
        item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        item->setData(kItemNumberRole, 0);
        item->setCheckState(Qt::Unchecked);
        lstFiles->addItem(item);
    }
    lstFiles->setUpdatesEnabled(true);
    for (const QString& line : LongestLines(lines)) lstFiles->WidenFor(line);
    SetColour(lstFiles, QPalette::Text, LinkColour(palette(), lstFiles->palette().color(QPalette::Base)));
    SetPreviewMode(true);
    lblTitle->setText(QStringLiteral("Quillmar Log"));
    btnRun->setVisible(false);
    UpdateCheckTooltip();
}

void formPreview::OfferLogFile(const std::string& path) {
    EnsureLoaded();
    m_logFile = path;
    btnOpenLog->setVisible(!path.empty());
}

void formPreview::OfferPastRuns(const QStringList& rows, std::function<void(int)> open) {
    EnsureLoaded();
    const int current = cmbRuns->currentIndex();
    cmbRuns->clear();
    cmbRuns->addItems(rows);
    if (current >= 0 && current < rows.size()) cmbRuns->setCurrentIndex(current);
    m_openRun = std::move(open);
    cmbRuns->setVisible(!rows.isEmpty());
}

void formPreview::OfferUndo(std::function<void()> undo) {
    EnsureLoaded();
    m_undo = std::move(undo);
    btnUndo->setVisible(static_cast<bool>(m_undo));
}

void formPreview::ExecModal() {
    EnsureLoaded();
    QPointer<formPreview> guard(this);
    ++m_busy;
    exec();
    if (guard) --m_busy;
}

void formPreview::CloseWindow() {
    if (!m_unloaded) done(QDialog::Rejected);
}

void formPreview::done(int result) {
    // Every way of closing (Close, Esc, the close box, a run's end) comes through here once.
    if (!m_unloaded) {
        BusyScope busy(*this);
        m_unloaded = true;
        Form_Unload();
    }
    QDialog::done(result);
}

// --- Items ---

void formPreview::AddItem(const QString& text, const QByteArray& bytes, int number, bool checked) {
    auto* item = new QListWidgetItem(text);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
    item->setData(kItemNumberRole, number);
    if (!bytes.isNull()) item->setData(kLineBytesRole, bytes);
    item->setCheckState(Qt::Unchecked);
    lstFiles->addItem(item);
    // Checked after it is in the list, so the check notification counts it.
    if (checked) item->setCheckState(Qt::Checked);
}

void formPreview::RemoveItem(int row) {
    QListWidgetItem* item = lstFiles->item(row);
    if (!item) return;
    const bool wasChecked = item->checkState() == Qt::Checked;
    delete lstFiles->takeItem(row);
    if (wasChecked) --m_checkedCount;
    UpdateCheckTooltip();
}

void formPreview::SwapItems(int a, int b) {
    QListWidgetItem* first = lstFiles->item(a);
    QListWidgetItem* second = lstFiles->item(b);
    if (!first || !second) return;
    for (int role : {int(Qt::DisplayRole), kItemNumberRole, kLineBytesRole, int(Qt::CheckStateRole)}) {
        const QVariant value = first->data(role);
        first->setData(role, second->data(role));
        second->setData(role, value);
    }
}

void formPreview::lstFiles_ItemCheck(int row) {
    QListWidgetItem* item = lstFiles->item(row);
    if (!item) return;
    m_checkedCount += item->checkState() == Qt::Checked ? 1 : -1;
    Modified = true;
    UpdateCheckTooltip();
}

void formPreview::UpdateCheckTooltip() {
    lstFiles->setToolTip(QString::number(m_checkedCount) + QStringLiteral(" Actions"));
}

int formPreview::CurrentRow() const { return lstFiles->currentRow(); }

int formPreview::ItemNumber(int row) const {
    QListWidgetItem* item = lstFiles->item(row);
    return item ? item->data(kItemNumberRole).toInt() : 0;
}

std::string formPreview::ItemBytes(int row) const {
    QListWidgetItem* item = lstFiles->item(row);
    if (!item) return {};
    const QVariant bytes = item->data(kLineBytesRole);
    if (bytes.isValid()) return bytes.toByteArray().toStdString();
    return ToBytes(item->text());
}

FolderPair* formPreview::StoredRow(int number) {
    if (number < 1 || number >= static_cast<int>(StoredPairs.size())) return nullptr;
    return &StoredPairs[static_cast<std::size_t>(number)];
}

FolderPair* formPreview::CurrentStoredPair() {
    const int row = CurrentRow();
    return row < 0 ? nullptr : StoredRow(ItemNumber(row));
}

bool formPreview::RunHidden() const { return btnRun->isHidden(); }

// --- Labels, buttons ---

void formPreview::lstFiles_Click() {
    if (PreviewMode) return;
    const FolderPair* pair = CurrentStoredPair();
    if (!pair) return;
    const QStringList names = m_host.actionNames();
    // A stored value that is no action is shown as it stands, so it can be seen and changed.
    const QString name = pair->Action >= 0 && pair->Action < names.size() ? names[pair->Action] : pair->ActionText;
    lblAction->setText(QStringLiteral("Action: ") + name);
    lblDescription->setText(pair->Description);
    lblTarget->setText(QStringLiteral("Target: ") + pair->Target);
}

void formPreview::btnRun_Click() {
    BusyScope busy(*this);
    if (RunHidden()) return;
    if (PreviewMode)
        RunSelectedActions();
    else
        RunSelectedPairs();
}

void formPreview::btnClose_Click() { CloseWindow(); }

void formPreview::lblCredits_Click() { m_host.desktop().OpenUrl(lblCredits->toolTip()); }

// --- Close ---

void formPreview::Form_Unload() {
    PairStore& store = m_host.pairStore();
    if (!PreviewMode) {
        if (Modified) WriteBack();
        const int row = CurrentRow();
        if (const FolderPair* pair = CurrentStoredPair()) {
            const int position = store.GetPairIndex(lstFiles->item(row)->text(), pair->Target);
            if (position >= 0) ReturnPairIndex = position;
        }
    }
    m_host.pairWindow().SelectPair(ReturnPairIndex);
}

bool formPreview::eventFilter(QObject* watched, QEvent* event) {
    if (watched == lstFiles && event->type() == QEvent::KeyPress) {
        BusyScope busy(*this);
        auto* key = static_cast<QKeyEvent*>(event);
        return lstFiles_KeyDown(key->key(), key->modifiers());
    }
    if (watched == lstFiles->viewport() &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::RightButton) return false;
        // The right button never changes the current item; it opens the menu.
        if (event->type() == QEvent::MouseButtonPress) {
            BusyScope busy(*this);
            lstFiles_MouseDown(mouse->button(), mouse->globalPosition().toPoint());
        }
        return true;
    }
    if (watched == lblCredits && event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && lblCredits->rect().contains(mouse->position().toPoint()))
            lblCredits_Click();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace quillmar
