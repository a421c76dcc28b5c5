/*
 * Renders a grid of marks over a patterned page and compares the result with a picture kept in the
 * source tree. sheetCells is the list everything hangs on: its order sets each mark's cell and id,
 * and its length sets the number of rows on the page. renderSheet puts all the marks through one
 * render call, so a mark that reached past its cell would show in its neighbour's. The test asks
 * for the sheet once, rewrites the kept picture first if told to, and then compares the two.
 */
#include "export/annotationrenderer.h"
#include "export/imagecompare.h"
#include "support/testpaths.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <string>

using namespace AnnotationRenderer;

// Every kind of mark once (strokes and shapes in both looks), at u = 2 on a
// scale-2 capture, each in a cell of one picture: the contact sheet that was
// checked by eye. TOBRINEL_UPDATE_FIXTURES=1 writes it anew.

namespace {

// The cell geometry is baked into the kept picture, so changing it means writing the picture anew.
constexpr int kColumns = 5;
constexpr int kCellW = 240;
constexpr int kCellH = 170;

struct Cell
{
    // Used in failure messages, not as a googletest parameter name, so it may hold hyphens.
    const char *name;
    Mark mark;
};

// The id ends in the cell's index as four decimal digits, 17 giving 0017, so a mark keeps its id
// between calls and renderSheet can address a step by its index.
QUuid idOf(int i) { return QUuid(QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC9%1").arg(i, 4, 10, QLatin1Char('0'))); }

// Cells fill row by row: cell 7 is column 2 of row 1, so its origin is (480, 170).
Point at(int cell, double x, double y)
{
    return {double(cell % kColumns) * kCellW + x, double(cell / kColumns) * kCellH + y};
}

Rect rectAt(int cell, double x, double y, double w, double h) { return Rect(at(cell, x, y), Size{w, h}); }

Mark make(int cell, MarkKind kind, MarkColor color, std::optional<MarkLook> look = {},
          MarkWeight weight = MarkWeight::medium)
{
    return Mark::make(idOf(cell), std::move(kind), color, weight, {}, {}, {}, {}, look);
}

QList<Cell> sheetCells()
{
    QList<Cell> cells;
    int i = 0;
    // i is the index of the cell being built. make reads it before add advances it, so each mark
    // lands in its own cell; building two marks before adding the first would put both in one cell
    // under one id.
    const auto add = [&](const char *name, Mark m) {
        cells.push_back({name, std::move(m)});
        ++i;
    };
    add("arrow", make(i, MarkKind::Arrow{at(i, 30, 120), at(i, 200, 40)}, MarkColor::red));
    {
        Mark m = make(i, MarkKind::Arrow{at(i, 30, 120), at(i, 200, 40)}, MarkColor::blue, MarkLook::minimal);
        m.head = ArrowHead::open;
        m.startHead = ArrowHead::dot;
        add("arrow-minimal", m);
    }
    add("curvedArrow", make(i, MarkKind::CurvedArrow{at(i, 30, 130), at(i, 60, 20), at(i, 210, 90)}, MarkColor::orange));
    {
        Mark m = make(i, MarkKind::CurvedArrow{at(i, 30, 130), at(i, 60, 20), at(i, 210, 90)}, MarkColor::violet,
                      MarkLook::minimal);
        m.head = ArrowHead::triangle;
        m.bothEnds = true;
        m.dashed = true;
        add("curvedArrow-minimal", m);
    }
    {
        Mark m = make(i, MarkKind::Line{at(i, 30, 60), at(i, 210, 110)}, MarkColor::white);
        m.head = ArrowHead::classic;
        add("line-white", m);
    }
    {
        Mark m = make(i, MarkKind::Line{at(i, 30, 85), at(i, 210, 85)}, MarkColor::ink, MarkLook::minimal,
                      MarkWeight::large);
        m.dotted = true;
        m.head = ArrowHead::bar;
        m.startHead = ArrowHead::bar;
        add("line-minimal-dotted", m);
    }
    add("path", make(i, MarkKind::Path{{at(i, 30, 130), at(i, 70, 40), at(i, 120, 120), at(i, 200, 50)}}, MarkColor::mint));
    {
        Mark m = make(i, MarkKind::Path{{at(i, 30, 130), at(i, 70, 40), at(i, 120, 120), at(i, 200, 50)}},
                      MarkColor::pink, MarkLook::minimal);
        m.dashed = true;
        m.head = ArrowHead::dot;
        add("path-minimal-dashed", m);
    }
    add("rect", make(i, MarkKind::Rect{rectAt(i, 30, 30, 180, 100)}, MarkColor::red));
    {
        Mark m = make(i, MarkKind::Rect{rectAt(i, 30, 30, 180, 100)}, MarkColor::blue, MarkLook::minimal);
        m.fill = 20;
        add("rect-minimal", m);
    }
    add("rect-white", make(i, MarkKind::Rect{rectAt(i, 30, 30, 180, 100)}, MarkColor::white));
    add("ellipse", make(i, MarkKind::Ellipse{rectAt(i, 30, 30, 180, 100)}, MarkColor::violet));
    {
        Mark m = make(i, MarkKind::Ellipse{rectAt(i, 30, 30, 180, 100)}, MarkColor::orange, MarkLook::minimal);
        m.dotted = true;
        add("ellipse-minimal-dotted", m);
    }
    add("highlight", make(i, MarkKind::Highlight{rectAt(i, 20, 26, 200, 40)}, MarkColor::yellow));
    {
        Mark m = make(i, MarkKind::Scribble{rectAt(i, 16, 20, 210, 90)}, MarkColor::red);
        m.hex = 0x00AA00;  // drawn in its palette colour all the same
        m.lines = QList<Rect>{rectAt(i, 16, 26, 200, 16), rectAt(i, 16, 56, 150, 16), rectAt(i, 16, 86, 180, 16)};
        add("scribble", m);
    }
    add("hide", make(i, MarkKind::Hide{rectAt(i, 20, 20, 200, 100), HideStyle::pixelate}, MarkColor::blue));
    add("spotlight", make(i, MarkKind::Spotlight{rectAt(i, 30, 30, 180, 100)}, MarkColor::blue));
    // This cell and the next must stay at indexes 17 and 18, because renderSheet hands out their
    // numbers through idOf(17) and idOf(18). A cell inserted earlier shifts them and calls for a
    // change there.
    add("step", make(i, MarkKind::Step{at(i, 120, 80)}, MarkColor::red));
    add("step-10", make(i, MarkKind::Step{at(i, 120, 80)}, MarkColor::yellow, {}, MarkWeight::large));
    add("text", make(i, MarkKind::Text{at(i, 30, 50), QStringLiteral("Text mark")}, MarkColor::blue));
    add("callout", make(i, MarkKind::Callout{at(i, 100, 30), at(i, 40, 130), QStringLiteral("Callout")}, MarkColor::violet));
    add("image", make(i, MarkKind::Image{rectAt(i, 40, 30, 160, 100), QStringLiteral("picture.png"), false}, MarkColor::red));
    add("ruler", make(i, MarkKind::Ruler{at(i, 30, 110), at(i, 210, 110)}, MarkColor::orange));
    {
        Mark m = make(i, MarkKind::Swatch{at(i, 60, 90), at(i, 40, 40), 0x3366CC}, MarkColor::ink);
        add("swatch", m);
    }
    add("magnifier", make(i, MarkKind::Magnifier{at(i, 40, 40), 8, at(i, 150, 85), 60}, MarkColor::ink));
    return cells;
}

// A page with a gradient, a grid and lines of text, so that lenses, hides,
// highlights and halos have something to show.
QImage sheetPage()
{
    // Rounds up: 25 cells in 5 columns give 5 rows and a page of 1200 by 850, and a 26th cell
    // would start a sixth row.
    const int rows = (int(sheetCells().size()) + kColumns - 1) / kColumns;
    QImage img(kColumns * kCellW, rows * kCellH, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient g(0, 0, img.width(), img.height());
    g.setColorAt(0, QColor(236, 240, 246));
    g.setColorAt(1, QColor(196, 206, 222));
    p.fillRect(img.rect(), g);
    QFont font(QStringLiteral("Inter"));
    // A pixel size does not depend on the device's resolution, as a point size would.
    font.setPixelSize(14);
    p.setFont(font);
    for (int c = 0; c < kColumns * rows; ++c) {
        const QRect cell((c % kColumns) * kCellW, (c / kColumns) * kCellH, kCellW, kCellH);
        p.setPen(QColor(150, 160, 178));
        // The outline drawn by drawRect covers one pixel more than the given width and height, so
        // the rectangle is trimmed to keep the line inside its cell.
        p.drawRect(cell.adjusted(0, 0, -1, -1));
        p.setPen(QColor(40, 44, 60));
        for (int line = 0; line < 3; ++line)
            p.drawText(cell.x() + 18, cell.y() + 40 + line * 30, QStringLiteral("The quick brown fox %1").arg(c));
        // A red square whose lower right quarter is blue. The two colours meet at (40, 40) in the
        // cell, where the magnifier's first point and the swatch's second point fall.
        p.fillRect(cell.x() + 36, cell.y() + 36, 8, 8, QColor(220, 40, 40));
        p.fillRect(cell.x() + 40, cell.y() + 40, 4, 4, QColor(40, 40, 200));
    }
    return img;
}

// As large as the rectangle of the image cell, 160 by 100. The gradient and the off-colour disc
// would give away a flipped or shifted picture, which a plain fill would hide.
QImage sheetPicture()
{
    QImage img(160, 100, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    QLinearGradient g(0, 0, 160, 100);
    g.setColorAt(0, QColor(255, 120, 40));
    g.setColorAt(1, QColor(40, 120, 255));
    p.fillRect(img.rect(), g);
    p.setBrush(Qt::white);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(80, 50), 30, 30);
    return img;
}

QImage renderSheet()
{
    const QList<Cell> cells = sheetCells();
    QList<Mark> marks;
    for (const Cell &c : cells)
        marks.push_back(c.mark);
    StepNumbers steps;
    steps.insert(idOf(17), 9);
    steps.insert(idOf(18), 10);
    const Result<QImage, RenderFailure> out =
        render(sheetPage(), Annotations::make(marks), steps, {{QStringLiteral("picture.png"), sheetPicture()}}, 2);
    // A failed render comes back as a null image, which the test rejects before it could be saved
    // over the kept picture.
    if (!out)
        return {};
    return out.value();
}

} // namespace

TEST(MarkSheet, EveryKindMatchesTheKeptPicture)
{
    const QImage sheet = renderSheet();
    ASSERT_FALSE(sheet.isNull());
    const QString kept = testsupport::sourcePath(QStringLiteral("tests/export/data/mark-sheet.png"));
    if (qEnvironmentVariableIntValue("TOBRINEL_UPDATE_FIXTURES") == 1) {
        // QImage::save does not create missing directories.
        QDir().mkpath(testsupport::sourcePath(QStringLiteral("tests/export/data")));
        ASSERT_TRUE(sheet.save(kept));
    }
    // After an update this reads the file just written, which shows that it can be loaded again.
    const QImage want(kept);
    ASSERT_FALSE(want.isNull()) << kept.toStdString();
    // A changed number of rows stops here; cutting cells from pictures of different sizes would
    // compare some of them with nothing.
    ASSERT_EQ(sheet.size(), want.size());
    // Cell by cell, so that a failure names the kind. Text rasterising may
    // shift a little between font builds; the marks themselves do not.
    const QList<Cell> cells = sheetCells();
    for (qsizetype i = 0; i < cells.size(); ++i) {
        const QRect r(int(i % kColumns) * kCellW, int(i / kColumns) * kCellH, kCellW, kCellH);
        // 240 × 170 / 200 allows 204 differing pixels a cell, half a percent. EXPECT rather than
        // ASSERT lets the loop go on and name the other cells that differ.
        EXPECT_LE(testsupport::pixelsDiffering(sheet.copy(r), want.copy(r), 16), kCellW * kCellH / 200)
            << cells[i].name;
    }
}
