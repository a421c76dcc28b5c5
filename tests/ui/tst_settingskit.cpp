/*
 * Checks the building blocks of a settings window: a page that takes the height of its content up
 * to a cap and then scrolls, rows in two columns, wrapping notes, a segmented control and a switch
 * row. Page tests add rows, then either call measure() or show the page and process events, and
 * only then read sizes, because an unmeasured page reports its content's natural height. Segmented
 * control tests go through Bound, where a key or click reaches the setter, the setter emits
 * changed, and the control shows the new value.
 */
#include "ui/settingskit.h"
#include "ui/settingspage.h"
#include "ui/themesegmented.h"
#include "ui/theme.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

namespace {

// A plain block of content of one height.
QWidget *block(int height)
{
    auto *w = new QWidget;
    w->setFixedHeight(height);
    return w;
}

// A page whose content is exactly `contentHeight` high (the column's 16-point
// paddings included), over a screen of `available` height.
struct PageOf
{
    // Takes the two 16-point paddings off, so a page of 500 gets a block of 468 and measures 500
    // again.
    explicit PageOf(int contentHeight, std::optional<qreal> available)
    {
        // Captured by value, because the page calls the source after this constructor's parameter
        // is gone.
        page.setAvailableHeightSource([available] { return available; });
        page.addRow(block(contentHeight - 32));
    }
    SettingsPage page;
};

} // namespace

TEST(SettingsPage, OneRowLaysOutTheTwoColumns)
{
    SettingsPage page;
    auto *row = new SettingsRow(QStringLiteral("Format"), {new QLabel(QStringLiteral("x"))});
    page.addRow(row);
    page.measure();
    page.resize(page.sizeHint());
    page.show();
    // Lets the pending layout run; the geometry read below is not settled before it.
    QApplication::processEvents();
    EXPECT_EQ(page.width(), 640);
    EXPECT_EQ(page.content()->width(), 640);
    const QRect label(row->label()->mapTo(page.content(), QPoint(0, 0)), row->label()->size());
    // Left plus width is the true edge, as QRect::right() is one less. The label ends at 194 and
    // the column starts at 212, a gap of 18.
    EXPECT_EQ(label.left() + label.width(), 194);
    const QRect column(row->contentColumn()->mapTo(page.content(), QPoint(0, 0)), row->contentColumn()->size());
    EXPECT_EQ(column.left(), 212);
    // 212 + 404 = 616, which leaves 24 points to the page's right edge at 640.
    EXPECT_EQ(column.width(), 404);
    EXPECT_EQ(row->label()->alignment(), Qt::AlignRight | Qt::AlignTop);
}

struct HeightCase
{
    const char *name;
    qreal measured;
    std::optional<qreal> available;
    // Empty when there is no height to give yet, as for a measured height of 0.
    std::optional<qreal> expected;
};

class FrameHeight : public testing::TestWithParam<HeightCase> {};

TEST_P(FrameHeight, IsTheContentUpToTheCap)
{
    EXPECT_EQ(SettingsPage::frameHeight(GetParam().measured, GetParam().available), GetParam().expected);
}

// With 900 available the cap is 760, so 900 is cut and 760 passes unchanged. With no screen the
// cap is 660: 700 is cut to it and 300 is kept.
INSTANTIATE_TEST_SUITE_P(Cases, FrameHeight,
                         testing::Values(HeightCase{"fits", 500, 900, 500},
                                         HeightCase{"capped", 900, 900, 760},
                                         HeightCase{"exactlyTheCap", 760, 900, 760},
                                         HeightCase{"noScreen", 700, std::nullopt, 660},
                                         HeightCase{"noScreenFits", 300, std::nullopt, 300},
                                         HeightCase{"notMeasured", 0, 900, std::nullopt}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(SettingsPage, FollowsItsContentAndScrollsPastTheCap)
{
    PageOf fits(500, 900);
    EXPECT_EQ(fits.page.measuredHeight(), 0);
    EXPECT_EQ(fits.page.sizeHint().height(), fits.page.content()->sizeHint().height());  // natural, unmeasured
    fits.page.measure();
    EXPECT_EQ(fits.page.sizeHint(), QSize(640, 500));

    PageOf tall(900, 900);
    tall.page.measure();
    EXPECT_EQ(tall.page.sizeHint(), QSize(640, 760));
    tall.page.resize(tall.page.sizeHint());
    tall.page.show();
    QApplication::processEvents();
    // The page is 760 high for a content of 900, so the rest must be reachable by scrolling.
    EXPECT_GT(tall.page.verticalScrollBar()->maximum(), 0);

    PageOf noScreen(700, std::nullopt);
    noScreen.page.measure();
    EXPECT_EQ(noScreen.page.sizeHint().height(), 660);
}

// A note appearing under a row makes the page taller by its height and the
// column's 4-point gap, measured on the next layout pass.
TEST(SettingsPage, ANoteShownGrowsThePage)
{
    SettingsPage page;
    // High enough that the cap can't hide the growth being measured.
    page.setAvailableHeightSource([] { return std::optional<qreal>(2000); });
    auto *note = new Note(QStringLiteral("Type width:height in whole numbers up to 99, like 16:9."));
    // Hidden before it is added, so the first measurement leaves it out.
    note->hide();
    page.addRow(new SettingsRow(QStringLiteral("Ratios"), {block(24), note}));
    page.show();
    QApplication::processEvents();
    const qreal before = page.measuredHeight();
    ASSERT_GT(before, 0);
    int heightChanges = 0;
    QObject::connect(&page, &SettingsPage::heightChanged, [&] { ++heightChanges; });
    note->show();
    QApplication::processEvents();
    // 404 is the width of the content column, at which the note wraps; its height depends on that
    // width.
    EXPECT_EQ(page.measuredHeight(), before + note->heightForWidth(404) + 4);
    // At least one, since a layout pass may report more than one change on the way to the final
    // height.
    EXPECT_GE(heightChanges, 1);
    EXPECT_EQ(page.sizeHint().height(), int(page.measuredHeight()));
}

TEST(Note, WrapsAndIsNeverCut)
{
    Note note(QStringLiteral("When a whole batch is dropped on the Desktop or in a file manager folder. Loose files: the "
                             "numbered files. One folder: named after the batch, the files inside."));
    const int oneLine = Note(QStringLiteral("x")).heightForWidth(404);
    EXPECT_GT(oneLine, 0);
    EXPECT_GT(note.heightForWidth(404), oneLine);
    EXPECT_GT(note.heightForWidth(150), note.heightForWidth(404));
    // A note without text takes no room, not even that of an empty line.
    EXPECT_EQ(Note().heightForWidth(404), 0);
}

namespace {

// A segmented control bound to a plain value, as a page binds it to a setting.
struct Bound : QObject
{
    Q_OBJECT
public:
    // Option i of the control stands for entry i of the value list, so 10 selects index 0 and 40
    // index 3. The setter has to emit changed, the signal the binding listens to. That signal
    // needs Q_OBJECT, hence the moc include at the end of the file.
    explicit Bound(int start) : value(start)
    {
        control = new ThemeSegmented({"Space", "-", "_", "None"});
        bindSegmented<int>(control, {10, 20, 30, 40}, [this] { return value; },
                           [this](const int &v) {
                               value = v;
                               ++writes;
                               emit changed();
                           },
                           this, &Bound::changed);
    }
    // The control has no parent and is deleted here, while value, which its binding reads, is
    // still alive.
    ~Bound() override { delete control; }
    void key(Qt::Key k) { QTest::keyClick(control, k); }

    int value;
    // Counts setter calls, so a key press that is ignored can be told from one that writes the
    // same value again.
    int writes = 0;
    ThemeSegmented *control = nullptr;

signals:
    void changed();
};

} // namespace

TEST(ThemeSegmented, ArrowsMoveTheSelectionWithoutWrapping)
{
    Bound first(10);
    EXPECT_EQ(first.control->selectedIndex(), 0);
    first.key(Qt::Key_Left);
    EXPECT_EQ(first.value, 10);
    EXPECT_EQ(first.writes, 0);
    first.key(Qt::Key_Right);
    EXPECT_EQ(first.value, 20);
    EXPECT_EQ(first.control->selectedIndex(), 1);
    first.key(Qt::Key_Up);
    first.key(Qt::Key_Down);
    EXPECT_EQ(first.value, 20);

    Bound last(40);
    last.key(Qt::Key_Right);
    EXPECT_EQ(last.writes, 0);
    last.key(Qt::Key_Left);
    EXPECT_EQ(last.value, 30);
}

TEST(ThemeSegmented, AValueOfNoOptionShowsNoneAndIgnoresArrows)
{
    // 99 is not among the bound values, so there is no selection for an arrow to start from.
    Bound none(99);
    EXPECT_EQ(none.control->selectedIndex(), -1);
    none.key(Qt::Key_Left);
    none.key(Qt::Key_Right);
    EXPECT_EQ(none.writes, 0);
    EXPECT_EQ(none.value, 99);
}

TEST(ThemeSegmented, AClickWritesAtOnceAndSegmentsFitTheirTitles)
{
    Bound bound(10);
    const QList<QRectF> rects = bound.control->segmentRects();
    ASSERT_EQ(rects.size(), 4);
    const QFontMetricsF metrics(Theme::font(12, QFont::Medium));
    // Each title gets 20 points beyond its text. Segments are 24 high with 2 points around and
    // between them, which makes the control 24 + 2 + 2 = 28 high.
    EXPECT_DOUBLE_EQ(rects[1].width(), metrics.horizontalAdvance("-") + 20);
    EXPECT_DOUBLE_EQ(rects[0].height(), 24);
    EXPECT_DOUBLE_EQ(rects[0].left(), 2);
    EXPECT_DOUBLE_EQ(rects[1].left(), rects[0].right() + 2);
    EXPECT_EQ(bound.control->sizeHint().height(), 28);
    QTest::mouseClick(bound.control, Qt::LeftButton, {}, rects[2].center().toPoint());
    EXPECT_EQ(bound.value, 30);
    EXPECT_EQ(bound.writes, 1);
    EXPECT_EQ(bound.control->selectedIndex(), 2);
    EXPECT_EQ(bound.control->focusPolicy(), Qt::StrongFocus);

    // The second argument is the segment height: 20 + 2 + 2 = 24.
    ThemeSegmented small({"PNG", "JPEG"}, 20);
    EXPECT_EQ(small.sizeHint().height(), 24);
}

struct ControlCase
{
    const char *name;
    QString text;
    bool expected;
};

class ControlCharacters : public testing::TestWithParam<ControlCase> {};

TEST_P(ControlCharacters, AreFound)
{
    EXPECT_EQ(containsControlCharacter(GetParam().text), GetParam().expected);
}

// Covers invisible format characters as well as the classic controls, and a control after an
// ordinary letter. A letter outside ASCII must not count, nor an empty text.
INSTANTIATE_TEST_SUITE_P(Cases, ControlCharacters,
                         testing::Values(ControlCase{"lineFeed", "\n", true}, ControlCase{"tab", "\t", true},
                                         ControlCase{"zeroWidthSpace", QString(QChar(0x200B)), true},
                                         ControlCase{"softHyphen", QString(QChar(0x00AD)), true},
                                         ControlCase{"letterThenDelete", QStringLiteral("A\x7f"), true},
                                         ControlCase{"letter", "A", false},
                                         ControlCase{"sharpS", QStringLiteral("ß"), false},
                                         ControlCase{"empty", "", false}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(SwitchRow, ShowsItsTitleAndNamesItsSwitch)
{
    SwitchRow row(QStringLiteral("Animate the tray and captures"));
    EXPECT_EQ(row.title(), "Animate the tray and captures");
    EXPECT_EQ(row.toggle()->accessibleName(), "Animate the tray and captures");
    // The switch itself has no text, so the accessible name is what tells a screen reader what it
    // is for.
    EXPECT_TRUE(row.toggle()->text().isEmpty());
    QList<bool> flips;
    QObject::connect(&row, &SwitchRow::flipped, [&](bool on) { flips << on; });
    row.setOn(true);
    EXPECT_TRUE(flips.isEmpty());  // showing a value is no flip
    row.toggle()->click();
    // The row was set on without a signal, so the click turns it off and reports that one change.
    EXPECT_EQ(flips, QList<bool>{false});
}

#include "tst_settingskit.moc"
