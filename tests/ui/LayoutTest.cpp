// The two windows as they are drawn: every control of the main window in its designed place
// with its caption and tooltip, and in both windows no caption cut off by its own box, by the
// window's edge or by a control drawn over it, whatever font stands in for the designed one.
#include <QAbstractButton>
#include <QImage>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>

#include "Twips.h"
#include "UiFixture.h"
#include "formPreview.h"
#include "formPreviewFactory.h"

namespace quillmar::test {
namespace {

// Which side of a control stays where designed when its caption needs more room.
enum Keeps { Both, RightEdge, LeftEdge };

struct Control {
    const char* name;
    const char* caption;  // nullptr: not checked
    const char* tooltip;  // nullptr: none
    int x, y, width, height;
    Keeps keeps = Both;
};

// The main window's design in twips.
const Control kMainWindow[] = {
    {"lblTitle", "Quillmar 0.1", nullptr, 225, 210, 6615, 645},
    {"lblComments", "Synchronize & Backup Files and Folders", nullptr, 225, 840, 4050, 210},
    {"imgLogo", nullptr, "Show Log File", 6270, 255, 720, 720},
    {"Image2_0", nullptr, nullptr, 75, 1380, 495, 480},
    {"Image2_1", nullptr, nullptr, 75, 2130, 495, 480},
    {"lblFile0", "&Source:", "Click to Open Source File or Folder", 660, 1545, 660, 255},
    {"cmbFile0", nullptr, "Enter Source Path or Folder and File Pattern", 1335, 1485, 5595, 315},
    {"btnBrowse0", "...", "Browse Source Folder. Right Click to Open Source File", 6930, 1470, 345, 315},
    {"btnPairs", "&Folder Pairs...", "Click to Manage Folder Pairs", 1320, 1785, 1500, 330},
    {"lblExclude", "E&xclude:", nullptr, 3015, 1845, 675, 210, RightEdge},
    {"cmbFile2", nullptr,
     "Enter exclude pattern separated by semicolons. Example: *.exe;*.bin. Use . or /norecurse to avoid "
     "recurse on subfolders",
     3690, 1800, 3225, 315},
    {"lblFile1", "&Target:", "Click to Open Target File or Folder", 675, 2340, 660, 225},
    {"cmbFile1", nullptr, "Enter Target Path or Folder or File", 1335, 2295, 5595, 315},
    {"btnBrowse1", "...", "Browse Target Folder. Right Click to Open Target File", 6930, 2295, 345, 315},
    {"Label1", "&Description:", nullptr, 240, 2715, 975, 210, RightEdge},
    {"cmbFile3", nullptr, "Enter description for the current pair", 1335, 2670, 5595, 315},
    {"lblPairs", "", nullptr, 180, 3030, 4755, 180},
    {"lblElapsed", "", nullptr, 4935, 3015, 2265, 210},
    {"shpTotalBox", nullptr, nullptr, 150, 3240, 7125, 225},
    {"lblTotalFiles", "", nullptr, 870, 3240, 5625, 285},
    {"shpProgressBox", nullptr, nullptr, 150, 3570, 7125, 225},
    {"lblProgress", "", nullptr, 2835, 3570, 1680, 210},
    {"lblSkipped", "Skipped:", nullptr, 165, 4185, 690, 210, LeftEdge},
    {"lblSkip", "0", nullptr, 870, 4185, 1230, 210, RightEdge},
    {"lblWritten", "Written:", nullptr, 165, 4500, 690, 195, LeftEdge},
    {"lblWrite", "0", nullptr, 870, 4500, 1230, 195, RightEdge},
    {"lblTimeRemaining", "", nullptr, 2220, 4500, 2715, 195},
    {"lblCopying", "Copying:", nullptr, 165, 3810, 7065, 225},
    {"btnRun", "Run >", "Execute Action on Current Folder Pair", 5340, 4095, 1965, 645},
    {"btnAllPairs", "&All Pairs", "Preview Actions to be Executed on All Selected Folder Pairs", 5325, 4725,
     1110, 405},
    {"btnPreview", "&Preview", "Preview Actions to be Executed on Current Folder Pair", 6405, 4725, 900, 405},
    {"lblAction", "A&ction:", nullptr, 45, 5010, 5220, 225},
    {"cmbAction", nullptr, nullptr, 30, 5220, 1815, 330},
    {"lblActionDescription", nullptr, nullptr, 1845, 5220, 5475, 465},
    {"lblCredits", nullptr, nullptr, 5700, 6105, 1650, 285},
};

QString CaptionOf(QWidget* widget) {
    if (auto* label = qobject_cast<QLabel*>(widget)) return label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) return button->text();
    return {};
}

// Where a label draws its text, in its parent's coordinates.
QRect TextRect(QLabel* label) {
    int flags = int(label->alignment());
    if (label->textFormat() != Qt::PlainText) flags |= Qt::TextShowMnemonic;
    const QRect drawn = label->fontMetrics().boundingRect(label->contentsRect(), flags, label->text());
    return drawn.translated(label->pos());
}

bool PaintsOpaque(QWidget* widget) {
    if (qobject_cast<QLabel*>(widget)) return widget->autoFillBackground();
    return true;
}

// Every caption of `window` (labels, buttons, check boxes with text) is drawn whole: inside
// its own box, inside the window, and under no opaque control stacked above it.
void ExpectCaptionsWhole(QWidget* window, const char* use) {
    const QList<QWidget*> children = window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (qsizetype i = 0; i < children.size(); ++i) {
        QWidget* widget = children[i];
        const QString name = widget->objectName();
        if (!widget->isVisible() || CaptionOf(widget).isEmpty()) continue;
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            if (label->wordWrap()) continue;
            const QRect text = TextRect(label);
            EXPECT_TRUE(label->geometry().contains(text))
                << use << ": " << name.toStdString() << " is cut: " << text.x() << "," << text.y() << " "
                << text.width() << "x" << text.height() << " in " << label->x() << "," << label->y() << " "
                << label->width() << "x" << label->height();
            EXPECT_TRUE(window->rect().contains(text))
                << use << ": " << name.toStdString() << " runs out of the window";
            for (qsizetype j = 0; j < children.size(); ++j) {
                // Two captions placed apart stay apart by at least a blank's width.
                auto* other = qobject_cast<QLabel*>(children[j]);
                if (j == i || !other || !other->isVisible() || other->text().isEmpty() || other->wordWrap() ||
                    other->geometry().intersects(label->geometry()))
                    continue;
                EXPECT_FALSE(TextRect(other).intersects(text.adjusted(-2, 0, 2, 0)))
                    << use << ": " << name.toStdString() << " runs into "
                    << other->objectName().toStdString();
            }
            for (qsizetype j = i + 1; j < children.size(); ++j) {
                QWidget* above = children[j];
                if (!above->isVisible() || !PaintsOpaque(above)) continue;
                EXPECT_FALSE(above->geometry().intersects(text))
                    << use << ": " << above->objectName().toStdString() << " covers the text of "
                    << name.toStdString();
            }
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            QString caption = button->text();
            caption.remove(QLatin1Char('&'));
            const int needed = button->fontMetrics().horizontalAdvance(caption);
            const int room = qobject_cast<QCheckBox*>(button)
                                 ? button->width() - button->style()->pixelMetric(QStyle::PM_IndicatorWidth)
                                 : button->width();
            EXPECT_LE(needed, room) << use << ": " << name.toStdString() << " is cut";
            EXPECT_TRUE(window->rect().contains(button->geometry()))
                << use << ": " << name.toStdString() << " runs out of the window";
        }
    }
}

class LayoutTest : public WindowTest {};

// Run > is the default button, whose outline some styles draw like a focus frame: with the
// keyboard focus on it, a frame of the highlight colour shows inside its edge.
TEST_F(LayoutTest, TheFocusOnRunCanBeSeen) {
    OpenShown();
    auto* run = Find<QPushButton>("btnRun");
    const QColor highlight = run->palette().color(QPalette::Highlight);
    auto highlighted = [&] {
        const QImage image = run->grab().toImage();
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) n += image.pixelColor(x, y) == highlight;
        return n;
    };
    Source()->setFocus();
    const int unfocused = highlighted();
    run->setFocus();
    EXPECT_GT(highlighted() - unfocused, run->width() / 2) << "a frame around the caption";
}

TEST_F(LayoutTest, TheMainWindowsControlsStandWhereDesignedWithTheirCaptionsAndTooltips) {
    OpenShown();
    window->SetTitle("Quillmar 0.1");
    EXPECT_EQ(window->size(), QSize(Px(7395), Px(6420)));
    for (const Control& c : kMainWindow) {
        auto* widget = window->findChild<QWidget*>(QString::fromLatin1(c.name));
        ASSERT_NE(widget, nullptr) << c.name;
        const QRect designed = TwipsRect(c.x, c.y, c.width, c.height);
        const QRect place = widget->geometry();
        EXPECT_EQ(place.top(), designed.top()) << c.name;
        EXPECT_EQ(place.height(), designed.height()) << c.name;
        if (c.keeps != RightEdge) {
            EXPECT_EQ(place.left(), designed.left()) << c.name;
        }
        if (c.keeps != LeftEdge) {
            EXPECT_EQ(place.right(), designed.right()) << c.name;
        }
        if (c.caption) {
            EXPECT_EQ(CaptionOf(widget), QString::fromLatin1(c.caption)) << c.name;
        }
        const QString tooltip = QLatin1String(c.name) == QLatin1String("lblCredits")
                                    ? window->creditsAddress()
                                    : QString::fromLatin1(c.tooltip ? c.tooltip : "");
        EXPECT_EQ(widget->toolTip(), tooltip) << c.name;
    }
    for (const char* name : {"chkUpdateByDate", "chkReadOnly"}) {
        auto* box = Find<QCheckBox>(name);
        const QRect designed = name == std::string("chkReadOnly") ? TwipsRect(30, 5940, 3315, 195)
                                                                  : TwipsRect(30, 5700, 4590, 195);
        EXPECT_EQ(box->pos(), designed.topLeft()) << name;
        EXPECT_GE(box->width(), designed.width()) << name;
    }
    // The bars start empty at the left edge of their boxes.
    EXPECT_EQ(Find<QFrame>("shpTotal")->width(), 0);
    EXPECT_EQ(Find<QFrame>("shpProgress")->width(), 0);
}

TEST_F(LayoutTest, NoCaptionIsCutOrCoveredInEitherWindow) {
    OpenShown(MruSection({{"/data/docs/", "/backup/docs/", "", "Daily docs", 3}}));
    window->SetTitle("Quillmar 0.1");
    ExpectCaptionsWhole(window.get(), "main window");
    // A run's summary and an action with the longest description.
    window->SetText(Label::Copying, "View Log - 0 Copied/Removed");
    window->SetVisible(Label::Copying, true);
    Action()->setCurrentIndex(5);
    ExpectCaptionsWhole(window.get(), "main window after a run");

    const struct {
        const char* use;
        std::function<void(formPreview&)> fill;
    } uses[] = {
        {"pair manager",
         [](formPreview& form) {
             form.FillList();
             form.findChild<QListWidget*>("lstFiles")->setCurrentRow(0);
         }},
        {"preview list",
         [](formPreview& form) {
             form.SetPreviewMode(true);
             form.AddLine("Copy: a.txt", true);
             form.SetTitle("Preview Actions");
         }},
        {"log view", [](formPreview& form) { form.ShowLogLines({"Quillmar 0.1 - Started at now"}); }},
    };
    for (const auto& use : uses) {
        std::unique_ptr<ListWindow> handle = MakeFormPreviewFactory()(*window);
        formPreview* form = FormPreviewOf(handle.get());
        ASSERT_NE(form, nullptr);
        use.fill(*form);
        form->show();
        ExpectCaptionsWhole(form, use.use);
        form->CloseWindow();
    }
}

}  // namespace
}  // namespace quillmar::test
