/*
 * Checks the row of colour swatches, the add button at its end and the picker which that button
 * opens. The fixture gives the row a selected arrow to work on, and the row asks for the current
 * paint through a function instead of keeping its own. A colour tried in the picker shows on the
 * arrow at once as a preview. It then becomes one edit when it is added, or is taken back by
 * Escape, undo or selecting another mark. The tests therefore compare the mark, the undo count and
 * the stored custom colours before and after.
 */
#include "review/inspector/colourpicker.h"
#include "review/inspector/paintrow.h"
#include "review/reviewfixture.h"
#include "support/virtualdesktop.h"

#include "app/animations.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using testsupport::ReviewFixture;

QList<MarkColor> strongRow() { return {MarkColor::strong().begin(), MarkColor::strong().end()}; }

// Both parts are needed to tell paints apart: a mark with a custom colour has ink as its named
// colour and the real colour in hex.
MarkPaint paintOf(const Mark &m) { return {m.color, m.hex}; }

struct RowFixture : ReviewFixture
{
    QUuid capture;
    Mark arrow;
    std::unique_ptr<PaintRow> row;

    // The order matters: the capture is loaded, the arrow is added and selected, and only then is
    // the row built from the arrow's paint. Passing false builds a row limited to the palette.
    explicit RowFixture(bool custom = true)
    {
        capture = file();
        controller->load(capture);
        controller->setTool(ReviewTool::select);
        arrow = Mark::make(QUuid::createUuid(), Mark::Kind::Arrow{{20, 20}, {80, 60}}, MarkColor::red,
                           MarkWeight::medium);
        controller->addMark(arrow);
        controller->setSelectedMarkID(arrow.id);
        row = std::make_unique<PaintRow>(*controller, paintOf(arrow), strongRow(), custom);
        // Asked for the paint as it is now, so the row can follow previews and undo. With nothing
        // selected it falls back to the tool's paint instead of reading an empty optional.
        row->setSelectedSource([this] {
            const auto m = controller->selectedMark();
            return m ? paintOf(*m) : controller->toolPaint();
        });
        // No layout surrounds the row, so it gets its size by hand, with the height that 188
        // pixels of width call for.
        row->resize(188, row->heightForWidth(188));
        row->show();
    }
    // The row refers to the controller, and its paint source to this fixture, so it goes while
    // both still exist.
    ~RowFixture() { row.reset(); }

    // Needs a selected mark, as the optional is read without a check.
    [[nodiscard]] Mark current() const { return *controller->selectedMark(); }
    [[nodiscard]] qsizetype undoCount() const { return controller->history().undo.size(); }

    // Presses and releases at one point of the colour square, given in the square's own
    // coordinates. The events go straight to the widget, so neither focus nor the real pointer
    // plays a part.
    void drag(QPointF at)
    {
        QWidget *square = row->picker()->square();
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            // The release reports no buttons held, because Qt gives the state after the event
            // there.
            QMouseEvent e(type, at, square->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(square, &e);
        }
    }
    // Reads the whole tool memory, replaces the custom colours and writes it back, so the other
    // remembered settings stay as they were.
    void setCustom(QList<quint32> colours)
    {
        ReviewToolMemory memory = model->settings().reviewTools();
        memory.customColors = colours;
        model->settings().setReviewTools(memory);
    }
    // Reads the settings file rather than the model, which shows that a colour was really saved.
    // If the entry is missing, the result is an empty array.
    [[nodiscard]] QJsonArray storedCustom() const
    {
        return QJsonDocument::fromJson(storefixtures::readFile(settingsPath()))
            .object().value("reviewTools").toObject().value("customColors").toArray();
    }
    // Returns each checked swatch rather than the first, so a test can also notice two at once or
    // none.
    [[nodiscard]] QList<QAbstractButton *> selectedSwatches() const
    {
        QList<QAbstractButton *> on;
        for (QAbstractButton *b : row->swatches())
            if (b->isChecked())
                on.append(b);
        return on;
    }
};

} // namespace

TEST(PlusGlyph, SeventyPercentOfItsFrame)
{
    const QPainterPath path = PlusGlyph::path(QRectF(10, 20, 10, 10));
    // 70 % of 10 is 7, which leaves 1.5 on each side: 10 + 1.5 = 11.5 and 20 + 1.5 = 21.5.
    EXPECT_EQ(path.boundingRect(), QRectF(11.5, 21.5, 7, 7));
}

TEST(PaintRow, PickerRecoloursLiveAndEscapeTakesItBack)
{
    RowFixture f;
    const qsizetype before = f.undoCount();
    f.row->addButton()->click();
    ASSERT_TRUE(f.row->adding());
    ASSERT_TRUE(f.row->picker());
    EXPECT_EQ(f.row->addButton()->accessibleDescription(), "expanded");
    // An open picker holds the inspector once. The count has to be back at 0 after closing, or the
    // inspector would stay held.
    EXPECT_EQ(f.controller->inspectorHolds(), 1);
    // The picker starts from the arrow's own red, and its hex field has the keys from the start.
    EXPECT_EQ(f.row->picker()->text(), "E5484D");
    EXPECT_TRUE(f.controller->isTypingHex());
    for (const QPointF at : {QPointF(20, 10), QPointF(100, 50), QPointF(180, 30)}) {
        f.drag(at);
        // The expected colour is read from the picker, so the test does not depend on how the
        // square maps points to colours.
        EXPECT_EQ(f.current().hex, f.row->picker()->colour()) << "the arrow follows the square";
    }
    // Three previews have run by now. Escape brings back the named red with no hex, and the undo
    // count shows that no preview was left in the history.
    QTest::keyClick(f.row->picker()->square(), Qt::Key_Escape);
    EXPECT_FALSE(f.row->adding());
    EXPECT_EQ(f.current().color, MarkColor::red);
    EXPECT_EQ(f.current().hex, std::nullopt);
    EXPECT_EQ(f.undoCount(), before);
    EXPECT_EQ(f.controller->inspectorHolds(), 0);
    EXPECT_FALSE(f.controller->isTypingHex());
    EXPECT_EQ(f.row->addButton()->accessibleDescription(), "collapsed");
}

TEST(PaintRow, AddingStoresTheColourAsOneEdit)
{
    RowFixture f;
    const qsizetype before = f.undoCount();
    f.row->addButton()->click();
    // Setting the text is not enough to add the colour; Return in the field does that and closes
    // the picker.
    f.row->picker()->field()->setText("123456");
    QTest::keyClick(f.row->picker()->field(), Qt::Key_Return);
    EXPECT_FALSE(f.row->adding());
    EXPECT_EQ(f.storedCustom(), QJsonArray{0x123456});
    EXPECT_EQ(f.current().hex, 0x123456u);
    // A custom colour replaces the named one with ink and has its value in hex.
    EXPECT_EQ(f.current().color, MarkColor::ink);
    EXPECT_EQ(f.undoCount(), before + 1);
    ASSERT_EQ(f.selectedSwatches().size(), 1);
    EXPECT_EQ(f.selectedSwatches().first()->toolTip(), "#123456");

    // This hex value is the palette's red, so it selects the "Red" swatch and the stored list
    // stays as it was.
    f.row->addButton()->click();
    f.row->picker()->field()->setText("E5484D");
    QTest::keyClick(f.row->picker()->field(), Qt::Key_Return);
    EXPECT_EQ(f.storedCustom(), QJsonArray{0x123456}) << "a palette colour is no custom colour";
    ASSERT_EQ(f.selectedSwatches().size(), 1);
    EXPECT_EQ(f.selectedSwatches().first()->toolTip(), "Red");
}

TEST(PaintRow, SwatchesTheirNamesAndTheFullRow)
{
    RowFixture f;
    QStringList names;
    // -1 means that no position has been read yet; the first swatch sets the line that the others
    // and the add button are compared with.
    int top = -1;
    // Lets pending layout work finish, so that the positions read below are final.
    QApplication::processEvents();
    for (int i = 0; i < 6; ++i) {
        names.append(f.row->swatches()[i]->toolTip());
        if (top < 0)
            top = f.row->swatches()[i]->y();
        EXPECT_EQ(f.row->swatches()[i]->y(), top) << "one line";
    }
    EXPECT_EQ(f.row->addButton()->y(), top);
    EXPECT_EQ(names, (QStringList{"Red", "Orange", "Blue", "Violet", "Ink", "White"}));
    EXPECT_EQ(f.row->addButton()->toolTip(), "Custom colour");
    EXPECT_EQ(f.row->addButton()->accessibleDescription(), "collapsed");

    // Six palette colours and six custom ones make 12 swatches, with the oldest custom colour at
    // index 6. It is dimmed while the picker is open, because one more colour would push it out.
    const QList<quint32> six{0x111111, 0x222222, 0x333333, 0x444444, 0x555555, 0x123456};
    f.setCustom(six);
    f.row->addButton()->click();
    ASSERT_EQ(f.row->swatches().size(), 12);
    EXPECT_EQ(f.row->swatches()[6]->property("drawnOpacity").toDouble(), 0.4) << "the oldest would go";
    EXPECT_EQ(f.row->swatches()[7]->property("drawnOpacity").toDouble(), 1);
    // With five custom colours there is room for another, so no swatch is dimmed.
    f.setCustom(six.mid(1));
    for (QAbstractButton *b : f.row->swatches())
        EXPECT_EQ(b->property("drawnOpacity").toDouble(), 1);

    // The arrow wears a custom colour; removing it leaves the arrow alone.
    f.row->picker()->field()->setText("123456");
    QTest::keyClick(f.row->picker()->field(), Qt::Key_Return);
    ASSERT_EQ(f.current().hex, 0x123456u);
    // Adding closed the picker, so it is opened again to see whether removing a colour leaves it
    // open.
    f.row->addButton()->click();
    f.row->showRemoveMenu(0x123456, QPoint(10, 10));
    ASSERT_TRUE(f.row->openMenu());
    ASSERT_EQ(f.row->openMenu()->actions().size(), 1);
    EXPECT_EQ(f.row->openMenu()->actions()[0]->text(), "Remove");
    // Triggers the action directly, so the test needs no click on the popup menu.
    f.row->openMenu()->actions()[0]->trigger();
    EXPECT_FALSE(f.storedCustom().contains(0x123456));
    EXPECT_EQ(f.current().hex, 0x123456u);
    EXPECT_TRUE(f.row->adding()) << "the picker stays open";
    // The arrow still wears the removed colour, and as no swatch shows it any more, none is
    // checked.
    EXPECT_TRUE(f.selectedSwatches().isEmpty());
}

TEST(PaintRow, WithoutCustomOnlyThePalette)
{
    RowFixture f(false);
    // A stored custom colour is there to be ignored: the row keeps to its six palette colours and
    // offers no add button.
    f.setCustom({0x123456});
    EXPECT_EQ(f.row->swatches().size(), 6);
    EXPECT_EQ(f.row->addButton(), nullptr);
}

TEST(PaintRow, SelectingAnotherMarkClosesThePickerAndRestores)
{
    RowFixture f;
    const Mark other = testsupport::rectMark(Rect(100, 100, 40, 40));
    f.controller->addMark(other);
    // Selects the arrow again, so the pick works on it whichever mark was selected after adding
    // the second one.
    f.controller->setSelectedMarkID(f.arrow.id);
    f.row->addButton()->click();
    f.drag({150, 20});
    // Makes sure the preview reached the arrow; otherwise finding it red afterwards would prove
    // nothing.
    ASSERT_NE(f.current().hex, std::nullopt);
    f.controller->setSelectedMarkID(other.id);
    EXPECT_FALSE(f.row->adding());
    // The selection is now the other mark, so the arrow has to be found by its id.
    const auto arrow = std::find_if(f.controller->annotations().marks.begin(), f.controller->annotations().marks.end(),
                                    [&](const Mark &m) { return m.id == f.arrow.id; });
    EXPECT_EQ(arrow->color, MarkColor::red);
    EXPECT_EQ(arrow->hex, std::nullopt);
}

TEST(PaintRow, UndoDuringAPickLosesNoEdit)
{
    RowFixture f;
    // A real edit made before the pick gives undo something it could wrongly take back.
    Mark moved = f.current();
    moved.kind = Mark::Kind::Arrow{{30, 30}, {90, 70}};
    f.controller->updateMark(moved);
    const qsizetype afterMove = f.undoCount();
    f.row->addButton()->click();
    f.drag({20, 10});
    f.drag({100, 50});
    // The square can take the keys only in an active window, and the change of focus may arrive
    // later, hence the wait until the hex field no longer counts as being typed in.
    QApplication::setActiveWindow(f.row.get());
    f.row->picker()->square()->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.controller->isTypingHex(); }, 2000)) << "the square has the keys";
    const QKeyEvent undo(QEvent::KeyPress, Qt::Key_Z, Qt::ControlModifier, QStringLiteral("z"));
    // The first Ctrl+Z ends the pick: the previewed colour goes, the picker closes and the undo
    // count stays. Only the second one takes back the move.
    EXPECT_TRUE(f.controller->handleKey(undo));
    EXPECT_EQ(f.current().hex, std::nullopt);
    EXPECT_EQ(f.current().color, MarkColor::red);
    EXPECT_EQ(f.current().kind, moved.kind) << "the move is still there";
    EXPECT_FALSE(f.row->adding());
    EXPECT_EQ(f.undoCount(), afterMove);
    EXPECT_TRUE(f.controller->handleKey(undo));
    EXPECT_EQ(f.current().kind, f.arrow.kind);
}

TEST(PaintRow, TheScreenSamplerLoadsAPixelWithoutAdding)
{
    RowFixture f;
    QImage screen(200, 100, QImage::Format_RGB32);
    screen.fill(Qt::white);
    // The one pixel that is not white: 18, 52 and 86 are 0x12, 0x34 and 0x56, so the sampler has
    // to read 123456.
    screen.setPixel(10, 10, qRgb(18, 52, 86));
    f.platform.virtualDisplays().addDisplay(testsupport::makeDisplay(7, Rect(0, 0, 200, 100), 1, true), screen);
    f.row->addButton()->click();
    QList<quint32> previews;
    f.row->picker()->samplerButton()->click();
    // The sampler's window is not handed out, so it is looked for among the visible top-level
    // windows by the flag that bypasses the window manager.
    QWidget *window = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible() && (w->windowFlags() & Qt::X11BypassWindowManagerHint))
                window = w;
        return window != nullptr;
    }, 5000));
    // Read before the click, to show that a sampled colour is previewed but not stored.
    const QJsonArray customBefore = f.storedCustom();
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_EQ(f.row->picker()->text(), "123456");
    EXPECT_EQ(f.row->picker()->colour(), 0x123456u);
    EXPECT_EQ(f.current().hex, 0x123456u) << "previewed on the arrow";
    EXPECT_TRUE(f.row->adding()) << "not added";
    EXPECT_EQ(f.storedCustom(), customBefore);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window || !window->isVisible(); }, 2000));

    // Escape in the sampler changes nothing.
    f.drag({20, 10});
    // Noted after a fresh drag, so Escape has to preserve a colour other than the one sampled
    // before.
    const quint32 before = f.row->picker()->colour();
    const std::optional<quint32> hexBefore = f.current().hex;
    f.row->picker()->samplerButton()->click();
    // A QPointer becomes null by itself if the window is deleted.
    QPointer<QWidget> second;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible() && (w->windowFlags() & Qt::X11BypassWindowManagerHint))
                second = w;
        return second != nullptr;
    }, 5000));
    QTest::keyClick(second, Qt::Key_Escape);
    EXPECT_EQ(f.row->picker()->colour(), before);
    EXPECT_EQ(f.current().hex, hexBefore);
}

// The picker leaves as it came: a fade with a move towards the top, then it
// is gone; it takes no input meanwhile. Without motion it goes at once.
TEST(PaintRow, ThePickerFadesOut)
{
    struct Case
    {
        const char *name;
        bool motion;
    };
    for (const Case c : {Case{"animated", true}, Case{"reduce motion", false}}) {
        RowFixture f;
        setAnimationsEnabled(c.motion);
        f.row->toggleAdding();
        // Opening is animated too, so the picker must be fully visible before it is closed again.
        ASSERT_TRUE(QTest::qWaitFor([&] { return f.row->picker()->fade() == 1; }, 2000)) << c.name;
        EXPECT_EQ(f.row->picker()->graphicsEffect(), nullptr) << "it fades by its own painting";
        // Becomes null when the picker is deleted, which is how the end of the fade is noticed
        // below.
        const QPointer<ColourPicker> picker = f.row->picker();
        f.row->toggleAdding();
        // The row lets go of the picker at once, with or without motion; while it fades it can be
        // reached as the leaving picker instead.
        EXPECT_EQ(f.row->picker(), nullptr) << c.name;
        EXPECT_FALSE(f.row->adding());
        if (c.motion) {
            ASSERT_EQ(f.row->leavingPicker(), picker.data());
            EXPECT_FALSE(picker->isEnabled()) << "no input while it fades";
            EXPECT_EQ(picker->graphicsEffect(), nullptr);
            // Also accepts a picker that is already gone, since a slow machine may miss the fade
            // between two polls. The margin is checked only if the picker is still there.
            EXPECT_TRUE(QTest::qWaitFor([&] { return !picker || picker->fade() < 0.9; }, 2000)) << "fading";
            if (picker) {
                EXPECT_LE(picker->contentsMargins().top(), 0) << "moving up";
            }
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return !picker; }, 2000)) << c.name << ": gone in the end";
        EXPECT_EQ(f.row->leavingPicker(), nullptr);
        f.row->toggleAdding();
        EXPECT_TRUE(f.row->picker()) << c.name << ": it opens again";
        // The setting outlives the fixture, so it is put back for the next round and for other
        // tests.
        setAnimationsEnabled(true);
    }
}
