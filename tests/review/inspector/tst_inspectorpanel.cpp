/*
 * Works the inspector panel through its visible rows: a test finds a row by its label, clicks or
 * types, and compares the controller, the panel's texts and in places the saved files. The
 * selection, the current tool and the previewed tool decide the header and body, so tests change
 * these on the controller and read the panel back. The numbering tests follow step counts from one
 * capture to the next. The restart popover is followed from the typed text through parsing and
 * clamping to the value kept with the capture.
 */
#include "review/chrome/rvbutton.h"
#include "review/inspector/inspectormenu.h"
#include "review/inspector/inspectorpanel.h"
#include "review/inspector/inspectorparts.h"
#include "review/inspector/restartpopover.h"
#include "review/inspector/segmentedrow.h"
#include "review/inspector/inspectorfixture.h"
#include "ui/theme.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using testsupport::ReviewFixture;

// Adds lookups by row label to the shared fixture and inherits its constructors, so a test can
// start from given annotations such as withSteps(1).
struct PanelFixture : testsupport::InspectorFixture
{
    using InspectorFixture::InspectorFixture;

    // Declared here, this hides a base function of the same name, so tests on this fixture use the
    // form without an index.
    [[nodiscard]] SegmentedRow *segments(const QString &row) const { return control<SegmentedRow>(row); }
    [[nodiscard]] InspectorMenu *menu(const QString &row) const { return control<InspectorMenu>(row); }
    [[nodiscard]] QString valueText() const
    {
        // The whole value; the label shows it shortened in the middle when it
        // does not fit.
        for (const QLabel *l : panel->rowNamed("Value")->findChildren<QLabel *>()) {
            // The row's own caption is a label too and must not be taken for the value.
            if (l->text() == "Value")
                continue;
            // The accessible name holds the full value even when the visible text is cut.
            const QString whole = l->accessibleName();
            // The visible text must be the whole value or a shortened form with an ellipsis that
            // keeps the first three characters, such as "rgb" of "rgb(229, 72, 77)".
            EXPECT_TRUE(l->text() == whole || (l->text().contains(u'…') && l->text().startsWith(whole.left(3))))
                << l->text().toStdString();
            return whole;
        }
        // Reached when the row has no label but its caption; the null string then fails the
        // caller's comparison.
        return {};
    }
};

// A fresh id at each call keeps two arrows from being taken for the same mark.
Mark panelArrow() { return Mark::make(QUuid::createUuid(), Mark::Kind::Arrow{{20, 20}, {80, 60}}, MarkColor::red, MarkWeight::medium); }

// The hex value is the colour the chip shows. It is separate from the mark's own colour, which is
// red here whatever is passed.
Mark swatch(quint32 hex)
{
    return Mark::make(QUuid::createUuid(), Mark::Kind::Swatch{{40, 40}, {30, 30}, hex}, MarkColor::red,
                      MarkWeight::medium);
}

// Places the steps 20 apart, at x 10, 30, 50 and so on. The numbering tests depend on how many
// there are, not on where they lie.
Annotations withSteps(int count)
{
    QList<Mark> marks;
    for (int i = 0; i < count; ++i)
        marks.append(testsupport::stepMark({10.0 + 20 * i, 10}));
    return Annotations::make(marks);
}

} // namespace

// bodyFor is called directly with no panel, so the order of its rules is tested alone.
TEST(InspectorPanelBody, TheFirstRuleThatAppliesWins)
{
    using Body = InspectorPanel::Body;
    const Mark pic = Mark::make(QUuid(), Mark::Kind::Image{Rect(0, 0, 5, 5), "a.png", false}, MarkColor::red,
                                MarkWeight::medium);
    const Mark chip = swatch(0xE5484D);
    // The current tool is the active one; style is the tool whose settings would be shown.
    struct Case { ReviewTool current, style; std::optional<Mark> mark; Body body; };
    // In the first case crop wins over a selected chip. With select as the current tool, a chip or
    // a picture decides before the style tool does, and an arrow mark falls through to the tool
    // section.
    const Case cases[] = {
        {ReviewTool::crop, ReviewTool::arrow, chip, Body::cropSize},
        {ReviewTool::select, ReviewTool::select, chip, Body::swatch},
        {ReviewTool::select, ReviewTool::select, pic, Body::picture},
        {ReviewTool::select, ReviewTool::arrow, panelArrow(), Body::toolSection},
        {ReviewTool::rect, ReviewTool::rect, std::nullopt, Body::toolSection},
        {ReviewTool::select, ReviewTool::select, std::nullopt, Body::nothingSelected},
    };
    for (const Case &c : cases)
        EXPECT_EQ(InspectorPanel::bodyFor(c.current, c.style, c.mark), c.body) << c.current.rawValue().toStdString();
}

TEST(InspectorPanel, HeaderAndBodyFollowTheSelectionAndTheTool)
{
    PanelFixture f;
    f.select(panelArrow());
    EXPECT_EQ(f.panel->header()->title(), "Arrow");
    EXPECT_EQ(f.panel->header()->subtitle(), "1 selected");

    // The picture names a file that the test does not supply; the header and the rows are checked
    // from the mark alone.
    f.select(Mark::make(QUuid::createUuid(), Mark::Kind::Image{Rect(10, 10, 30, 30), "missing.png", false},
                        MarkColor::red, MarkWeight::medium));
    EXPECT_EQ(f.panel->header()->title(), "Picture");
    EXPECT_EQ(f.panel->header()->subtitle(), "selected");
    EXPECT_EQ(f.panel->rowLabels(), QStringList{"Background"});

    f.select(swatch(0xE5484D));
    // A chip has no title of its own: the header keeps "Select" and just the count tells that
    // something is selected.
    EXPECT_EQ(f.panel->header()->title(), "Select");
    EXPECT_EQ(f.panel->header()->subtitle(), "1 selected");
    EXPECT_EQ(f.panel->rowLabels(), (QStringList{"Show", "Value"}));

    f.controller->setSelectedMarkID(std::nullopt);
    EXPECT_EQ(f.panel->header()->title(), "Select");
    // With nothing selected the subtitle is absent, not an empty string.
    EXPECT_EQ(f.panel->header()->subtitle(), std::nullopt);
    ASSERT_EQ(f.panel->rowLabels(), QStringList{"Nothing selected"});
    auto *hint = f.panel->rowNamed("Nothing selected")->findChild<HintText *>();
    ASSERT_TRUE(hint);
    EXPECT_EQ(hint->text(), "Click a mark to edit it, or pick a tool to set how its next mark looks.");
    EXPECT_EQ(hint->colour(), QColor("#98989D"));
    // A narrower width must ask for more height, which holds only if the text really wraps.
    EXPECT_GT(hint->heightForWidth(188), hint->heightForWidth(1000)) << "the hint wraps at the panel's width";
}

// The header follows the previewed tool while the body stays with the active one, so "Arrow"
// stands above the crop's "Size" row.
TEST(InspectorPanel, CropSizeRowWhileAnotherToolIsPreviewed)
{
    PanelFixture f;
    f.controller->setTool(ReviewTool::crop);
    f.controller->setPreviewTool(ReviewTool::arrow);
    EXPECT_EQ(f.panel->header()->title(), "Arrow");
    EXPECT_EQ(f.panel->header()->subtitle(), std::nullopt);
    ASSERT_EQ(f.panel->rowLabels(), QStringList{"Size"});
    // Starts from a known state, so the click on segment 1 below is a real change.
    f.controller->setShowsCropSize(true);
    EXPECT_EQ(f.segments("Size")->selected(), 0);
    f.segments("Size")->segment(1)->click();
    EXPECT_FALSE(f.controller->showsCropSize());
    EXPECT_EQ(f.segments("Size")->selected(), 1);
    // The fallback is true, so a missing key fails as well: false must actually have been written
    // to the settings.
    EXPECT_FALSE(QJsonDocument::fromJson(storefixtures::readFile(f.settingsPath())).object()
                     .value("reviewShowsCropSize").toBool(true));
}

TEST(InspectorPanel, SwatchFormatsValueAndCopy)
{
    PanelFixture f;
    // Pins the colour behind MarkColor::red, the same number the chip below is made with.
    ASSERT_EQ(MarkColor(MarkColor::red).rgb(), 0xE5484Du);
    f.select(swatch(0xE5484D));
    SegmentedRow *formats = f.segments("Show");
    ASSERT_TRUE(formats);
    ASSERT_EQ(formats->count(), 4);
    QStringList names;
    for (int i = 0; i < 4; ++i)
        names.append(formats->segment(i)->accessibleName());
    EXPECT_EQ(names, (QStringList{"HEX", "RGB", "HSL", "HSB"}));
    EXPECT_EQ(formats->selected(), 0);
    EXPECT_EQ(f.valueText(), "#E5484D");

    formats->segment(1)->click();
    EXPECT_EQ(f.controller->pickerFormat(), ColorFormat::rgb);
    // One click changes both the format the picker uses and the one stored on the selected chip.
    EXPECT_EQ(f.controller->selectedMark()->colorFormat, ColorFormat::rgb);
    EXPECT_EQ(f.segments("Show")->selected(), 1);
    // The bytes of E5484D in decimal: E5 is 229, 48 is 72 and 4D is 77.
    EXPECT_EQ(f.valueText(), "rgb(229, 72, 77)");

    auto *copy = f.panel->rowNamed("Value")->findChild<PillButton *>();
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->toolTip(), "Copy the value (Ctrl-click a placed chip)");
    copy->click();
    // The copy follows the format now shown, not the hex form the chip started with.
    EXPECT_EQ(QApplication::clipboard()->text(), "rgb(229, 72, 77)");
    ASSERT_TRUE(f.controller->feedback());
    EXPECT_EQ(f.controller->feedback()->text, "Copied rgb(229, 72, 77)");
}

TEST(InspectorPanel, CanvasBackgroundMenuAndItsRow)
{
    PanelFixture f;
    const Mark pic = f.select(Mark::make(QUuid::createUuid(), Mark::Kind::Image{Rect(10, 10, 30, 30), "x.png", false},
                                         MarkColor::red, MarkWeight::medium));
    InspectorMenu *menu = f.menu("Background");
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->text(), "Match");
    QStringList titles;
    QList<bool> checks;
    for (const auto &item : menu->items()) {
        titles.append(item.title);
        checks.append(item.checked);
    }
    EXPECT_EQ(titles, (QStringList{"Match", "Transparent", "White", "Black"}));
    EXPECT_EQ(checks, (QList<bool>{true, false, false, false}));

    const qsizetype before = f.undoCount();
    // Index 2 is "White" in the titles checked above. The action is called directly, so no menu
    // has to open.
    menu->items()[2].action();
    // A change of background is a single undo step.
    EXPECT_EQ(f.undoCount(), before + 1);
    EXPECT_EQ(f.controller->annotations().canvasBackground, CanvasBackground::white);
    EXPECT_EQ(f.menu("Background")->text(), "White");

    // A mark inside the image has no row; sticking out, it has one.
    Mark box = f.select(testsupport::rectMark(Rect(50, 50, 60, 40)));
    EXPECT_FALSE(box.reach);
    EXPECT_FALSE(f.panel->rowNamed("Canvas background"));
    // The right edge moves from 50 + 60 = 110 to 360 + 80 = 440, past the edge of the image.
    box.kind = Mark::Kind::Rect{Rect(360, 50, 80, 40)};
    f.controller->updateMark(box);
    // The reach is worked out by the controller, so it is read from the selected mark there and
    // not from the local copy.
    ASSERT_TRUE(f.controller->selectedMark()->reach);
    ASSERT_TRUE(f.panel->rowNamed("Canvas background"));
    EXPECT_EQ(f.panel->rowLabels().last(), "Canvas background");
    // The row edits the capture's one background, so it already shows the white chosen through the
    // picture.
    EXPECT_EQ(f.menu("Canvas background")->text(), "White");
}

// A capture's next number is one more than the steps up to and including it, unless a restart
// begins a new count, which later captures then continue.
TEST(InspectorPanelNumbering, NextNumberAcrossTheBatchAndRestarts)
{
    ReviewFixture f;
    const QUuid a = f.file({400, 300}, 1, withSteps(2));
    const QUuid b = f.file({400, 300}, 1, withSteps(3));
    const QUuid c = f.file({400, 300}, 1, withSteps(1));
    EXPECT_EQ(InspectorPanel::nextStepNumber(*f.controller), 1) << "no capture open";
    InspectorPanel panel(*f.controller);
    f.controller->setTool(ReviewTool::step);
    // A missing row gives an empty string, so the comparison fails instead of the lookup following
    // a null pointer.
    const auto next = [&] {
        InspectorRow *row = panel.rowNamed("Numbering");
        return row ? row->findChild<DigitsText *>()->text() : QString();
    };
    EXPECT_EQ(next(), "Next: 1");
    // The captures hold 2, 3 and 1 steps, so the running totals are 2, 5 and 6 and the next
    // numbers 3, 6 and 7.
    const QList<std::pair<QUuid, const char *>> expected{{a, "Next: 3"}, {b, "Next: 6"}, {c, "Next: 7"}};
    for (const auto &[id, text] : expected) {
        f.controller->load(id);
        // Chosen again after loading, so the result does not depend on whether a load keeps the
        // tool.
        f.controller->setTool(ReviewTool::step);
        EXPECT_EQ(next(), text);
    }
    f.controller->load(b);
    f.controller->setTool(ReviewTool::step);
    // The three steps of b become 10, 11 and 12, which leaves 13 as next. The one step of c then
    // takes 13 and leaves 14.
    panel.finishRestart(10);
    EXPECT_EQ(next(), "Next: 13");
    f.settle();
    f.controller->load(c);
    f.controller->setTool(ReviewTool::step);
    EXPECT_EQ(next(), "Next: 14");
}

// Spaces and tabs around the number are dropped, but a leading newline is not, so "\n3" gives 1.
// Text that is not wholly a number gives 1 too.
TEST(RestartPopoverParse, ReadsASignedWholeNumberElseOne)
{
    // Twenty nines do not fit in 64 bits and count as unreadable, hence 1. Parsing does not clamp:
    // 2000000 and -4 pass through and are limited later.
    const std::pair<const char *, qint64> cases[] = {
        {" 5 ", 5}, {"\t12\t", 12}, {"abc", 1}, {"", 1}, {"-4", -4}, {"+7", 7}, {"99999999999999999999", 1},
        {"2000000", 2000000}, {"5a", 1}, {"+", 1}, {"1 2", 1}, {"\n3", 1},
    };
    for (const auto &[text, value] : cases)
        EXPECT_EQ(RestartPopover::parse(QString::fromUtf8(text)), value) << text;
}

TEST(RestartPopoverPlace, TrailingSideCentredAndOnScreen)
{
    const QRect screen(0, 0, 1000, 800);
    // The popover starts 6 beyond the anchor's right edge, 100 + 80 + 6 = 186, and is centred on
    // it: 200 + 12 - 30 = 182.
    EXPECT_EQ(RestartPopover::placement(QRect(100, 200, 80, 24), QSize(200, 60), screen), QPoint(186, 182));
    // Unlimited this would be (986, 760), which overruns the screen both ways. It is pulled back
    // to 1000 - 200 = 800 and 800 - 60 = 740.
    EXPECT_EQ(RestartPopover::placement(QRect(900, 780, 80, 20), QSize(200, 60), screen), QPoint(800, 740));
}

namespace {

struct RestartCase
{
    const char *typed;
    // Optional so that it compares directly with the capture's restart, which may be unset.
    std::optional<qint64> stored;
};

class RestartTyped : public testing::TestWithParam<RestartCase>
{};

} // namespace

// Types into the real popover and confirms with Return, then looks for the result in the
// controller and, after settling, in the capture's stored file.
TEST_P(RestartTyped, BecomesTheCapturesRestart)
{
    PanelFixture f(withSteps(1));
    f.controller->setTool(ReviewTool::step);
    auto *button = f.panel->rowNamed("Numbering")->findChild<PillButton *>();
    ASSERT_TRUE(button);
    EXPECT_EQ(button->toolTip(), "Start a new count on this capture; later captures follow it");
    button->click();
    ASSERT_TRUE(f.panel->restarting());
    RestartPopover *popover = f.panel->restartPopover();
    ASSERT_TRUE(popover);
    EXPECT_EQ(popover->field()->text(), "1") << "no restart yet";
    popover->field()->setText(QString::fromUtf8(GetParam().typed));
    // Return confirms the text and closes the popover in one go.
    QTest::keyClick(popover->field(), Qt::Key_Return);
    EXPECT_FALSE(f.panel->restarting());
    EXPECT_EQ(f.controller->annotations().stepRestart, GetParam().stored);
    f.settle();
    EXPECT_EQ(f.stored(f.capture)->stepRestart, GetParam().stored);
}

// The stored value is limited to 0 to 999999 after parsing, so -4 becomes 0 and 2000000 becomes
// 999999. The twenty nines never parse, so they end as 1 and not as the upper limit.
INSTANTIATE_TEST_SUITE_P(Cases, RestartTyped,
                         testing::Values(RestartCase{" 5 ", 5}, RestartCase{"abc", 1}, RestartCase{"", 1},
                                         RestartCase{"-4", 0}, RestartCase{"+7", 7},
                                         RestartCase{"99999999999999999999", 1},
                                         RestartCase{"2000000", 999999}));

TEST(InspectorPanelNumbering, AClampedRestartSurvivesTheNextLaunch)
{
    PanelFixture f(withSteps(1));
    f.controller->setTool(ReviewTool::step);
    // Skips the popover and passes the largest 64-bit value, so the limit has to be applied in
    // finishRestart or behind it.
    f.panel->finishRestart(std::numeric_limits<qint64>::max());
    EXPECT_EQ(f.controller->annotations().stepRestart, 999999);
    // The panel is dropped before the session is opened again, and the capture is then loaded by
    // its id, so the restart has to come back from storage.
    f.panel.reset();
    f.open();
    f.controller->load(f.capture);
    ASSERT_TRUE(f.controller->currentRecord()) << "the capture is still in the tray";
    EXPECT_EQ(f.controller->annotations().stepRestart, 999999);
}

// Neither way of closing changes the number, so neither may leave an undo step that does nothing.
TEST(InspectorPanelNumbering, EscapeAndTheSameNumberAddNoUndo)
{
    Annotations start = withSteps(1);
    start.stepRestart = 4;
    PanelFixture f(start);
    f.controller->setTool(ReviewTool::step);
    const qsizetype before = f.undoCount();
    f.panel->setRestarting(true);
    ASSERT_TRUE(f.panel->restartPopover());
    // The field starts from the capture's existing restart; a capture without one starts at 1.
    EXPECT_EQ(f.panel->restartPopover()->field()->text(), "4");
    QTest::keyClick(f.panel->restartPopover()->field(), Qt::Key_Escape);
    EXPECT_FALSE(f.panel->restarting());
    EXPECT_EQ(f.undoCount(), before);

    f.panel->setRestarting(true);
    // Confirms the prefilled 4 as it stands, which takes the accepting path with an unchanged
    // value.
    f.panel->restartPopover()->restartButton()->click();
    EXPECT_FALSE(f.panel->restarting());
    EXPECT_EQ(f.controller->annotations().stepRestart, 4);
    EXPECT_EQ(f.undoCount(), before);
}
