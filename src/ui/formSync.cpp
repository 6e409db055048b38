// The main window's controls: their names, captions, tooltips, places and looks.
#include "formSync.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <algorithm>
#include <limits>

#include "ActionDescription.h"
#include "Environment.h"
#include "FocusFrameButton.h"
#include "MakeControl.h"
#include "SyncAction.h"
#include "Twips.h"
#include "UiColours.h"
#include "UiFont.h"
#include "UiText.h"

#ifndef QUILLMAR_CREDITS_URL
#define QUILLMAR_CREDITS_URL ""
#endif
#ifndef QUILLMAR_INSTALLED_README
#define QUILLMAR_INSTALLED_README ""
#endif
#ifndef QUILLMAR_SOURCE_README
#define QUILLMAR_SOURCE_README ""
#endif
#ifndef QUILLMAR_HOMEPAGE
#define QUILLMAR_HOMEPAGE ""
#endif

namespace quillmar {

namespace {

const QColor kGrey(128, 128, 128);

// Links and blue texts drawn on the window itself.
QColor LinkOnWindow(const QWidget* widget) {
    return LinkColour(widget->palette(), widget->palette().color(QPalette::Window));
}

void SetTextColour(QWidget* widget, const QColor& colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    palette.setColor(QPalette::ButtonText, colour);
    widget->setPalette(palette);
}

void MakeLink(QLabel* label, bool underlined = true) {
    SetTextColour(label, LinkOnWindow(label));
    QFont font = label->font();
    font.setUnderline(underlined);
    label->setFont(font);
    label->setCursor(Qt::PointingHandCursor);
}

// An editable box with a drop-down list of one column of the pair list. Qt's own inline
// completion and its habit of picking a list entry when the box loses the focus are switched
// off: the window completes paths itself, and only a pick from the list selects a pair.
void MakePairCombo(QComboBox* box, PairModel* pairs, int column) {
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setModel(pairs);
    box->setModelColumn(column);
    box->setCompleter(nullptr);
    box->setMaxVisibleItems(16);
    QObject::disconnect(box->lineEdit(), SIGNAL(editingFinished()), box, nullptr);
}

}  // namespace

formSync::formSync(formSyncSetup setup, QWidget* parent)
    : QWidget(parent),
      m_fs(std::move(setup.fs)),
      m_trash(std::move(setup.trash)),
      m_clock(std::move(setup.clock)),
      m_dialogs(std::move(setup.dialogs)),
      m_desktop(std::move(setup.desktop)),
      m_runLock(std::move(setup.runLock)),
      m_listWindows(std::move(setup.listWindows)),
      m_mirror(setup.runViewMirror) {
    m_settings = std::make_unique<SettingsStore>(setup.settingsFile.isEmpty() ? SettingsStore::DefaultPath()
                                                                              : setup.settingsFile);
    m_store = std::make_unique<PairStore>(*m_settings, m_pairs, *this);
    m_engine = std::make_unique<SyncEngine>(
        SyncContext{*m_fs, *m_trash, *m_clock, m_runView, *m_dialogs, m_pump, m_inputs, m_previewHost});
    m_engine->context().runLock = m_runLock.get();
    m_engine->state().workers = WorkersWanted();
    m_engine->state().workersAsked = WorkersAskedFor() > 0;
    m_store->SetProblemHandler([this](const QString& message) { StoreProblem(message); });
    // A hand edit, a batch's store or another window's change shows up here instead of being
    // written away later.
    m_settings->Watch([this] { StoreFileChanged(); });

    setObjectName(QStringLiteral("formSync"));
    setWindowTitle(QStringLiteral("Quillmar"));
    setWindowIcon(QIcon(QStringLiteral(":/icons/quillmar.png")));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    // The design's outer size is the client area here: the window manager draws its frame outside.
    // The window grows in width only, so that a long path can be read; the design is its least.
    setMinimumSize(Px(7395), Px(6420));
    setMaximumHeight(Px(6420));
    resize(Px(7395), Px(6420));
    setFont(UiFont(QStringLiteral("Tahoma"), 8.25));

    CreateControls();
    ConnectControls();
    WatchControls();
    ActionChoiceChanged();
    KeepDesignedPlaces();
    const int stored = m_settings->Get(kSettingsSection, QStringLiteral("Width"), QString()).toInt();
    if (stored > width()) {
        resize(stored, height());
        PlaceForWidth();  // a window not yet shown gets no resize event
    }
}

formSync::~formSync() {
    m_store->SetProblemHandler(nullptr);
    // List windows refer to the window; they go first.
    m_previewForm.reset();
    m_retired.clear();
}

void formSync::CreateControls() {
    CreateTitleBand();
    CreatePairBoxes();
    CreateProgress();
    CreateActionArea();
    FitCaptions();
}

QLabel* formSync::MakeLabel(const char* name, const QString& text, const QRect& place, const QString& toolTip) {
    auto* label = MakeControl<QLabel>(this, {name, place, toolTip}, text);
    label->setTextFormat(Qt::PlainText);
    return label;
}

void formSync::CreateTitleBand() {
    shpTitle = MakeControl<QFrame>(this, {"shpTitle", TwipsRect(-45, -285, 7485, 1485)});
    const QColor banner = BannerColour(palette());
    shpTitle->setStyleSheet(QStringLiteral("QFrame#shpTitle { background: %1; border: 1px solid grey; }")
                                .arg(banner.name()));

    lblTitle = MakeLabel("lblTitle", QStringLiteral("Quillmar"), TwipsRect(225, 210, 6615, 645));
    lblTitle->setFont(UiFont(QStringLiteral("Tahoma"), 24));
    SetTextColour(lblTitle, Readable(QColor(160, 160, 160), banner));

    lblComments = MakeLabel("lblComments", QStringLiteral("Synchronize & Backup Files and Folders"),
                            TwipsRect(225, 840, 4050, 210));
    SetTextColour(lblComments, Readable(kGrey, banner));

    imgLogo = MakeLabel("imgLogo", QString(), TwipsRect(6270, 255, 720, 720), QStringLiteral("Show Log File"));
    QPixmap logo(QStringLiteral(":/icons/quillmar.png"));
    if (logo.isNull()) logo = style()->standardIcon(QStyle::SP_BrowserReload).pixmap(imgLogo->size());
    imgLogo->setPixmap(logo);
    imgLogo->setScaledContents(true);
    imgLogo->setCursor(Qt::PointingHandCursor);
}

void formSync::CreatePairBoxes() {
    const QStyle::StandardPixmap icons[2] = {QStyle::SP_DirOpenIcon, QStyle::SP_DirIcon};
    const int iconTop[2] = {1380, 2130};
    for (int i = 0; i < 2; ++i) {
        Image2[i] =
            MakeLabel(i == 0 ? "Image2_0" : "Image2_1", QString(), TwipsRect(75, iconTop[i], 495, 480));
        Image2[i]->setPixmap(style()->standardIcon(icons[i]).pixmap(Image2[i]->size()));
        Image2[i]->setScaledContents(true);
    }

    lblFile[0] = MakeLabel("lblFile0", QStringLiteral("&Source:"), TwipsRect(660, 1545, 660, 255),
                           QStringLiteral("Click to Open Source File or Folder"));
    lblFile[0]->setTextFormat(Qt::AutoText);
    // Underlined only under the pointer, so that the underline of the mnemonic letter shows.
    MakeLink(lblFile[0], false);

    cmbSource = MakeControl<QComboBox>(this, {"cmbFile0", TwipsRect(1335, 1485, 5595, 315),
                                              QStringLiteral("Enter Source Path or Folder and File Pattern")});
    MakePairCombo(cmbSource, &m_pairs, PairModel::SourceColumn);

    btnBrowse[0] =
        MakeControl<QPushButton>(this,
                                 {"btnBrowse0", TwipsRect(6930, 1470, 345, 315),
                                  QStringLiteral("Browse Source Folder. Right Click to Open Source File")},
                                 QStringLiteral("..."));

    btnPairs = MakeControl<QPushButton>(
        this, {"btnPairs", TwipsRect(1320, 1785, 1500, 330), QStringLiteral("Click to Manage Folder Pairs")},
        QStringLiteral("&Folder Pairs..."));

    lblExclude = MakeLabel("lblExclude", QStringLiteral("E&xclude:"), TwipsRect(3015, 1845, 675, 210));
    lblExclude->setTextFormat(Qt::AutoText);

    cmbExclude = MakeControl<QLineEdit>(
        this, {"cmbFile2", TwipsRect(3690, 1800, 3225, 315),
               QStringLiteral("Enter exclude pattern separated by semicolons. Example: *.exe;*.bin. Use . or "
                              "/norecurse to avoid recurse "
                              "on subfolders")});

    lblFile[1] = MakeLabel("lblFile1", QStringLiteral("&Target:"), TwipsRect(675, 2340, 660, 225),
                           QStringLiteral("Click to Open Target File or Folder"));
    lblFile[1]->setTextFormat(Qt::AutoText);
    MakeLink(lblFile[1], false);

    cmbTarget = MakeControl<QLineEdit>(
        this, {"cmbFile1", TwipsRect(1335, 2295, 5595, 315), QStringLiteral("Enter Target Path or Folder or File")});

    btnBrowse[1] =
        MakeControl<QPushButton>(this,
                                 {"btnBrowse1", TwipsRect(6930, 2295, 345, 315),
                                  QStringLiteral("Browse Target Folder. Right Click to Open Target File")},
                                 QStringLiteral("..."));

    Label1 = MakeLabel("Label1", QStringLiteral("&Description:"), TwipsRect(240, 2715, 975, 210));
    Label1->setTextFormat(Qt::AutoText);
    Label1->setAlignment(Qt::AlignRight | Qt::AlignTop);

    cmbDescription = MakeControl<QComboBox>(
        this, {"cmbFile3", TwipsRect(1335, 2670, 5595, 315), QStringLiteral("Enter description for the current pair")});
    MakePairCombo(cmbDescription, &m_pairs, PairModel::DescriptionColumn);
    SetTextColour(cmbDescription->lineEdit(),
                  AccentColour(palette(), cmbDescription->lineEdit()->palette().color(QPalette::Base)));

    // A line edit holds 32,767 characters unless told otherwise and cuts a longer text without
    // a word; an exclude text cut short leaves other files out, so no box has a limit.
    for (QLineEdit* edit : {cmbSource->lineEdit(), cmbTarget, cmbExclude, cmbDescription->lineEdit()})
        edit->setMaxLength(std::numeric_limits<int>::max());

    lblFile[0]->setBuddy(cmbSource);
    lblFile[1]->setBuddy(cmbTarget);
    lblExclude->setBuddy(cmbExclude);
    Label1->setBuddy(cmbDescription);
}

void formSync::CreateProgress() {
    lblPairs = MakeLabel("lblPairs", QString(), TwipsRect(180, 3030, 4755, 180));
    SetTextColour(lblPairs, LinkOnWindow(lblPairs));
    lblElapsed = MakeLabel("lblElapsed", QString(), TwipsRect(4935, 3015, 2265, 210));
    lblElapsed->setAlignment(Qt::AlignRight | Qt::AlignTop);

    // A bar is a filled frame inside its box, at the box's left edge; its width is the progress.
    auto makeBar = [this](const char* boxName, const char* barName, int top, QFrame*& box, QFrame*& bar) {
        box = MakeControl<QFrame>(this, {boxName, TwipsRect(150, top, 7125, 225)});
        box->setFrameShape(QFrame::Box);
        bar = new QFrame(box);
        bar->setObjectName(QString::fromLatin1(barName));
        bar->setAutoFillBackground(true);
        QPalette palette = bar->palette();
        palette.setColor(QPalette::Window, palette.color(QPalette::Highlight));
        bar->setPalette(palette);
        bar->setGeometry(0, Px(15), 0, Px(210));
    };
    makeBar("shpTotalBox", "shpTotal", 3240, shpTotalBox, shpTotal);
    lblTotalFiles = MakeLabel("lblTotalFiles", QString(), TwipsRect(870, 3240, 5625, 285));
    lblTotalFiles->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    SetTextColour(lblTotalFiles, LinkOnWindow(lblTotalFiles));

    makeBar("shpProgressBox", "shpProgress", 3570, shpProgressBox, shpProgress);
    lblProgress = MakeLabel("lblProgress", QString(), TwipsRect(2835, 3570, 1680, 210));
    lblProgress->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    SetTextColour(lblProgress, LinkOnWindow(lblProgress));

    lblStatus = MakeLabel("lblStatus", QString(), TwipsRect(7215, 3795, 0, 210));
    lblStatus->setAlignment(Qt::AlignRight | Qt::AlignTop);
    lblStatus->hide();

    lblSkipped = MakeLabel("lblSkipped", QStringLiteral("Skipped:"), TwipsRect(165, 4185, 690, 210));
    lblSkip = MakeLabel("lblSkip", QStringLiteral("0"), TwipsRect(870, 4185, 1230, 210));
    lblWritten = MakeLabel("lblWritten", QStringLiteral("Written:"), TwipsRect(165, 4500, 690, 195));
    lblWrite = MakeLabel("lblWrite", QStringLiteral("0"), TwipsRect(870, 4500, 1230, 195));
    lblTimeRemaining = MakeLabel("lblTimeRemaining", QString(), TwipsRect(2220, 4500, 2715, 195));

    lblCopying = MakeLabel("lblCopying", QStringLiteral("Copying:"), TwipsRect(165, 3810, 7065, 225));
    lblCopying->setCursor(Qt::PointingHandCursor);
    lblCopying->hide();
}

void formSync::CreateActionArea() {
    btnRun = MakeControl<FocusFrameButton>(
        this, {"btnRun", TwipsRect(5340, 4095, 1965, 645), QStringLiteral("Execute Action on Current Folder Pair")},
        QStringLiteral("Run >"));
    btnRun->setFont(UiFont(QStringLiteral("Tahoma"), 11.25, true));
    btnRun->setDefault(true);

    btnAllPairs = MakeControl<QPushButton>(
        this,
        {"btnAllPairs", TwipsRect(5325, 4725, 1110, 405),
         QStringLiteral("Preview Actions to be Executed on All Selected Folder Pairs")},
        QStringLiteral("&All Pairs"));
    btnAllPairs->setFont(UiFont(QStringLiteral("Tahoma"), 8.25, true));

    btnPreview = MakeControl<QPushButton>(this,
                                          {"btnPreview", TwipsRect(6405, 4725, 900, 405),
                                           QStringLiteral("Preview Actions to be Executed on Current Folder Pair")},
                                          QStringLiteral("&Preview"));
    btnPreview->setFont(UiFont(QStringLiteral("Tahoma"), 8.25, true));

    lblAction = MakeLabel("lblAction", QStringLiteral("A&ction:"), TwipsRect(45, 5010, 5220, 225));
    lblAction->setTextFormat(Qt::AutoText);
    lblAction->setFont(UiFont(QStringLiteral("Tahoma"), 8.25, true));

    cmbAction = MakeControl<QComboBox>(this, {"cmbAction", TwipsRect(30, 5220, 1815, 330)});
    cmbAction->setFont(UiFont(QStringLiteral("Tahoma"), 9, true));
    SetTextColour(cmbAction, LinkColour(cmbAction->palette(), cmbAction->palette().color(QPalette::Button)));
    for (const char* name : kActionNames) cmbAction->addItem(QString::fromLatin1(name));
    cmbAction->setCurrentIndex(0);
    lblAction->setBuddy(cmbAction);

    lblActionDescription = MakeLabel("lblActionDescription", QString(), TwipsRect(1845, 5220, 5475, 465));
    lblActionDescription->setFrameShape(QFrame::Panel);
    lblActionDescription->setFrameShadow(QFrame::Sunken);
    lblActionDescription->setWordWrap(true);
    lblActionDescription->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    SetTextColour(lblActionDescription, LinkOnWindow(lblActionDescription));

    chkUpdateByDate = MakeControl<QCheckBox>(this, {"chkUpdateByDate", TwipsRect(30, 5700, 4590, 195)},
                                             QString::fromLatin1(kUpdateByDateCaption));
    chkUpdateByDate->setChecked(true);

    chkReadOnly = MakeControl<QCheckBox>(this, {"chkReadOnly", TwipsRect(30, 5940, 3315, 195)},
                                         QStringLiteral("Allow update/delete Read-Only files"));
    // Where the desktop's sans-serif stands in for Tahoma its captions run wider: the boxes
    // grow to the right to keep them whole.
    for (QCheckBox* box : {chkUpdateByDate, chkReadOnly})
        box->resize(std::max(box->width(), box->sizeHint().width()),
                    std::max(box->height(), box->sizeHint().height()));

    lblCredits = MakeLabel("lblCredits", QStringLiteral("Quillmar Credits"), TwipsRect(5700, 6105, 1650, 285),
                           creditsAddress());
    MakeLink(lblCredits);

    mnuAll = new QMenu(this);
    mnuAll->setObjectName(QStringLiteral("mnuAll"));
    mnuPreviewAll = mnuAll->addAction(QStringLiteral("&Preview All Active Pairs"));
    mnuPreviewAll->setObjectName(QStringLiteral("mnuPreviewAll"));
    QFont bold = mnuAll->font();
    bold.setBold(true);
    mnuPreviewAll->setFont(bold);
    mnuAll->setDefaultAction(mnuPreviewAll);
    mnuRunAll = mnuAll->addAction(QStringLiteral("&Run All Active Pairs"));
    mnuRunAll->setObjectName(QStringLiteral("mnuRunAll"));
    mnuAllSep = mnuAll->addSeparator();
    mnuAllSep->setObjectName(QStringLiteral("mnuAllSep"));
    mnuPairs = mnuAll->addAction(QStringLiteral("&Edit Active Pairs"));
    mnuPairs->setObjectName(QStringLiteral("mnuPairs"));

    tmrElapsed = new QTimer(this);
    tmrElapsed->setObjectName(QStringLiteral("tmrElapsed"));
    tmrElapsed->setInterval(1000);

    // The labels drawn over the bars stay above them.
    lblTotalFiles->raise();
    lblProgress->raise();
}

// Where the desktop's sans-serif stands in for Tahoma, some captions need more room than their
// designed boxes give. Each grows toward the side that has room, so that no caption is cut: the
// exclude and description captions, which end at their boxes, to the left; the counter captions
// to the right, their values moving along so that a caption never runs into its value.
void formSync::FitCaptions() {
    auto growLeft = [](QLabel* label, int leftmost) {
        const int needed = label->sizeHint().width();
        if (needed <= label->width()) return;
        QRect place = label->geometry();
        place.setLeft(std::max(leftmost, place.right() + 1 - needed));
        label->setGeometry(place);
        label->setAlignment(Qt::AlignRight | (label->alignment() & Qt::AlignVertical_Mask));
    };
    growLeft(lblExclude, btnPairs->geometry().right() + Px(60));
    growLeft(Label1, 0);

    int captionsEnd = 0;
    for (QLabel* caption : {lblSkipped, lblWritten})
        captionsEnd = std::max(captionsEnd, caption->x() + caption->sizeHint().width());
    for (QLabel* caption : {lblSkipped, lblWritten})
        caption->resize(std::max(caption->width(), captionsEnd - caption->x()), caption->height());
    const int valuesLeft = std::max(lblSkip->x(), captionsEnd + Px(60));
    for (QLabel* value : {lblSkip, lblWrite}) {
        QRect place = value->geometry();
        place.setLeft(valuesLeft);
        value->setGeometry(place);
    }
}

void formSync::ConnectControls() {
    connect(cmbSource->lineEdit(), &QLineEdit::textEdited, this, [this] { OnBoxEdited(0); });
    connect(cmbTarget, &QLineEdit::textEdited, this, [this] { OnBoxEdited(1); });
    connect(cmbExclude, &QLineEdit::textEdited, this, [this] { OnBoxEdited(2); });
    connect(cmbDescription->lineEdit(), &QLineEdit::textEdited, this, [this] { OnBoxEdited(3); });
    connect(cmbSource, &QComboBox::activated, this, [this](int position) {
        ResetComboIndex(cmbSource);
        m_listIndex[0] = position;
        ShowPair();
    });
    connect(cmbDescription, &QComboBox::activated, this, [this](int position) {
        ResetComboIndex(cmbDescription);
        m_listIndex[3] = position;
        SelectPair(position);
    });
    connect(cmbAction, &QComboBox::currentIndexChanged, this, [this] { ActionChoiceChanged(); });
    connect(chkUpdateByDate, &QCheckBox::clicked, this, [this] { OptionClicked(); });
    connect(chkReadOnly, &QCheckBox::clicked, this, [this] { OptionClicked(); });
    connect(btnRun, &QPushButton::clicked, this, [this] { btnRun_Click(); });
    connect(btnPreview, &QPushButton::clicked, this, [this] { btnPreview_Click(); });
    connect(btnAllPairs, &QPushButton::clicked, this, [this] { btnAllPairs_Click(); });
    connect(btnPairs, &QPushButton::clicked, this, [this] { btnPairs_Click(); });
    connect(btnBrowse[0], &QPushButton::clicked, this, [this] { BrowseFolder(0); });
    connect(btnBrowse[1], &QPushButton::clicked, this, [this] { BrowseFolder(1); });
    connect(mnuPreviewAll, &QAction::triggered, this, [this] { RunPairs(BatchMode::PreviewAll); });
    connect(mnuRunAll, &QAction::triggered, this, [this] { RunPairs(BatchMode::RunAll); });
    connect(mnuPairs, &QAction::triggered, this, [this] { btnPairs_Click(); });
    connect(tmrElapsed, &QTimer::timeout, this, [this] { m_engine->frame.ElapsedTimerTick(); });

    // Qt's combo box picks a list entry on its own when its list changes (the first row of an
    // empty list, a reset); the window undoes that and keeps the texts as they were.
    auto keepTexts = [this] {
        for (int box = 0; box < 4; ++box) m_textsBeforeListChange[box] = BoxText(box);
    };
    auto restoreTexts = [this] {
        ResetComboIndex(cmbSource);
        ResetComboIndex(cmbDescription);
        for (int box = 0; box < 4; ++box)
            if (BoxText(box) != m_textsBeforeListChange[box])
                BoxEdit(box)->setText(m_textsBeforeListChange[box]);
    };
    connect(&m_pairs, &QAbstractItemModel::modelAboutToBeReset, this, keepTexts);
    connect(&m_pairs, &QAbstractItemModel::rowsAboutToBeInserted, this, keepTexts);
    connect(&m_pairs, &QAbstractItemModel::rowsAboutToBeRemoved, this, keepTexts);
    connect(&m_pairs, &QAbstractItemModel::modelReset, this, [this, restoreTexts] {
        // A new list: no pair of it is shown until one is selected.
        ForgetSelections();
        m_currentPair = -1;
        restoreTexts();
    });
    connect(&m_pairs, &QAbstractItemModel::rowsInserted, this, restoreTexts);
    connect(&m_pairs, &QAbstractItemModel::rowsRemoved, this, [this, restoreTexts] {
        for (int box = 0; box < 4; ++box)
            if (m_listIndex[box] >= m_pairs.Count()) m_listIndex[box] = -1;
        if (m_currentPair >= m_pairs.Count()) m_currentPair = -1;
        restoreTexts();
    });
}

void formSync::WatchControls() {
    // The window sees every key before its controls, and the clicks on its labels.
    for (QWidget* child : findChildren<QWidget*>()) child->installEventFilter(this);
    // Folders and files dropped from a file manager fill the source and target boxes.
    for (QWidget* target : {static_cast<QWidget*>(cmbSource), static_cast<QWidget*>(cmbSource->lineEdit()),
                            static_cast<QWidget*>(cmbTarget), static_cast<QWidget*>(Image2[0]),
                            static_cast<QWidget*>(Image2[1]), static_cast<QWidget*>(lblFile[0]),
                            static_cast<QWidget*>(lblFile[1])})
        target->setAcceptDrops(true);
}

QLabel* formSync::RunLabel(Label label) const {
    switch (label) {
        case Label::Copying:
            return lblCopying;
        case Label::Status:
            return lblStatus;
        case Label::Progress:
            return lblProgress;
        case Label::TimeRemaining:
            return lblTimeRemaining;
        case Label::Write:
            return lblWrite;
        case Label::Skip:
            return lblSkip;
        case Label::TotalFiles:
            return lblTotalFiles;
        case Label::Pairs:
            return lblPairs;
        case Label::Elapsed:
            return lblElapsed;
    }
    return lblStatus;
}

QFrame* formSync::BarOf(Bar bar) const { return bar == Bar::Total ? shpTotal : shpProgress; }
QFrame* formSync::BarBoxOf(Bar bar) const { return bar == Bar::Total ? shpTotalBox : shpProgressBox; }

// lblStatus sizes itself to its text and keeps its right edge where it was designed.
void formSync::PlaceStatusLabel() {
    int width = lblStatus->text().isEmpty() ? 0 : lblStatus->sizeHint().width();
    lblStatus->setGeometry(Px(7215) + Widened() - width, Px(3795), width, Px(210));
}

int formSync::Widened() const { return std::max(0, width() - Px(7395)); }

// The places the controls were made at, for the designed width.
void formSync::KeepDesignedPlaces() {
    m_designedPlaces.clear();
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        m_designedPlaces.emplace_back(child, child->geometry());
}

// (PlaceForWidth) A wider window widens the boxes, the bars and the action description; the controls at the
// right edge move along with it, the counters and the bars' centred texts stay centred over
// their bars, and everything else keeps its place.
void formSync::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    PlaceForWidth();
}

void formSync::PlaceForWidth() {
    const int extra = Widened();
    const QWidget* grows[] = {shpTitle,  cmbSource,     cmbTarget,      cmbExclude,           cmbDescription,
                              shpTotalBox, shpProgressBox, lblTotalFiles, lblActionDescription, lblCopying};
    const QWidget* moves[] = {imgLogo,   btnBrowse[0], btnBrowse[1], lblElapsed, btnRun,
                              btnAllPairs, btnPreview, lblCredits};
    for (const auto& [widget, designed] : m_designedPlaces) {
        QRect place = designed;
        if (std::find(std::begin(grows), std::end(grows), widget) != std::end(grows))
            place.setWidth(designed.width() + extra);
        else if (std::find(std::begin(moves), std::end(moves), widget) != std::end(moves))
            place.moveLeft(designed.left() + extra);
        else if (widget == lblProgress)
            place.moveLeft(designed.left() + extra / 2);
        else
            continue;
        widget->setGeometry(place);
    }
    PlaceStatusLabel();
}

void formSync::showEvent(QShowEvent* event) {
    if (!m_centred) {
        m_centred = true;
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect area = screen->availableGeometry();
            move(area.center() - QPoint(width() / 2, height() / 2));
        }
    }
    QWidget::showEvent(event);
}

QStringList formSync::actionNames() const {
    QStringList names;
    for (const char* name : kActionNames) names << QString::fromLatin1(name);
    return names;
}

QString formSync::creditsAddress() const {
    QString configured = QStringLiteral(QUILLMAR_CREDITS_URL);
    if (!configured.isEmpty()) return configured;
    QString installed = QStringLiteral(QUILLMAR_INSTALLED_README);
    if (!installed.isEmpty() && QFileInfo::exists(installed)) return installed;
    const QString relative = QStringLiteral(QUILLMAR_SOURCE_README);
    if (!relative.isEmpty()) {
        const QFileInfo inTree(QCoreApplication::applicationDirPath() + QLatin1Char('/') + relative);
        if (inTree.exists()) return inTree.canonicalFilePath();
    }
    return QStringLiteral(QUILLMAR_HOMEPAGE);
}

void formSync::SetLogFile(const std::string& logFile) { m_engine->state().logFile = logFile; }
const std::string& formSync::logFile() const { return m_engine->state().logFile; }

void formSync::SetTitle(const QString& title) {
    lblTitle->setText(title);
    m_engine->state().title = ToBytes(title);
}

std::string formSync::ToStd(const QString& text) { return ToBytes(text); }

}  // namespace quillmar
