/*
 * Draws small pictures of the hide styles and lays them out as a clickable grid. HideSample::paint
 * fills the page and then draws each style in 44 × 28 point coordinates; the two blurred styles
 * come from a cache of ready images. HideStyleGrid paints samples, rings and labels itself, under
 * invisible buttons that supply clicks, tooltips and accessibility. A click only calls `choose`;
 * the ring moves when setSelected is called. Painting, button geometry and size all derive from
 * cellRect.
 */
#include "review/inspector/hidesamples.h"

#include "ui/blur.h"
#include "ui/theme.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>

#include <cmath>

namespace {

const QColor page(0xF4, 0xF5, 0xF7);
const QColor words(0x8A, 0x90, 0xA0);
const QColor dark(0x1C, 0x1C, 0x1E);
// Spans 3 to 41 across and 4 to 24 down, which encloses every bar drawWords draws; moving a word
// means checking this and the redaction bars.
const QRectF panel(3, 4, 38, 20);

void fillRounded(QPainter &p, const QRectF &r, qreal radius, const QColor &c)
{
    p.fillPath(continuousRoundedRect(r, radius), c);
}

void drawWords(QPainter &p)
{
    // Two lines of words, at y 7 and 17, each 4 points high. The bars in paint are placed around
    // these numbers.
    for (const QRectF &r : {QRectF(4, 7, 12, 4), QRectF(21, 7, 8, 4), QRectF(34, 7, 6, 4), QRectF(4, 17, 8, 4),
                            QRectF(17, 17, 14, 4)})
        fillRounded(p, r, 1, words);
}

void drawPixelate(QPainter &p)
{
    // Each letter is a 5-point block, darker for `d` and lighter for `l`; a dash leaves the page
    // showing. The ninth column would span 42 to 47, past the sample's 44, so the grid's clip or
    // the image's edge cuts it.
    static const std::array<const char *, 4> rows{"dlldl-dld", "lddldlld-", "dl-lddldl", "ldldl-dld"};
    for (int row = 0; row < 4; ++row) {
        for (int j = 0; rows[row][j] != 0; ++j) {
            const char c = rows[row][j];
            if (c == '-')
                continue;
            p.fillRect(QRectF(2 + 5 * j, 4 + 5 * row, 5, 5), c == 'd' ? QColor(0xA7, 0xAC, 0xB8) : QColor(0xC4, 0xC8, 0xD0));
        }
    }
}

void drawFrostedPanel(QPainter &p)
{
    const QPainterPath shape = continuousRoundedRect(panel, 3);
    QColor fill(Qt::white);
    fill.setAlphaF(0.55f);
    QColor edge(Qt::black);
    edge.setAlphaF(0.12f);
    p.fillPath(shape, fill);
    p.strokePath(shape, QPen(edge, 0.5));
}

// The part of a blurred sample that goes under the blur, blurred once.
QImage blurredLayer(HideStyle style, qreal dpr)
{
    // Sized in device pixels: a ratio of 1.5 gives 66 × 42. The background stays transparent
    // because paint has already filled the page.
    QImage layer(QSize(int(std::lround(44 * dpr)), int(std::lround(28 * dpr))), QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
        // The inner scope ends the painter before blurImage works on the pixels.
        QPainter p(&layer);
        p.setRenderHint(QPainter::Antialiasing);
        // The image's ratio is still 1 here, so points are scaled by hand; setting the ratio
        // before painting would scale them twice.
        p.scale(dpr, dpr);
        drawWords(p);
        if (style == HideStyle::frosted)
            drawFrostedPanel(p);
    }
    // The blur's radius is in points; the image is in device pixels.
    blurImage(layer, (style == HideStyle::frosted ? 1.2 : 1.6) * dpr, BlurEdges::Transparent);
    layer.setDevicePixelRatio(dpr);
    return layer;
}

// Keeps one layer per style and pixel ratio for the life of the program. The reference points into
// the hash, where a later insertion may move entries, so use it at once. Nothing locks the cache,
// so calls must stay on one thread.
const QImage &cachedBlurredLayer(HideStyle style, qreal dpr)
{
    static QHash<QPair<int, qreal>, QImage> cache;
    const QPair<int, qreal> key(style.index(), dpr);
    auto it = cache.find(key);
    if (it == cache.end())
        it = cache.insert(key, blurredLayer(style, dpr));
    return *it;
}

} // namespace

QList<QLineF> HideSample::hatchLines()
{
    QList<QLineF> lines;
    for (int i = 0;; ++i) {
        // Strokes rise at 45 degrees, 3.2 points apart horizontally, with u from -24 to 46.4: 23
        // lines. At the panel's top, y = 4, the first crosses x = 0, left of the panel; at its
        // bottom the last crosses x = 50.4, right of it. So the panel is hatched from corner to
        // corner.
        const qreal u = -24 + 3.2 * i;
        if (u >= 48)
            break;
        lines.append(QLineF(u, 28, u + 28, 0));
    }
    return lines;
}

void HideSample::paint(QPainter &p, const QPointF &origin) const
{
    // Undoes the translation, clip, pen and render hint set below, so the caller's painter comes
    // back unchanged.
    p.save();
    p.translate(origin);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(QRectF(QPointF(0, 0), size), page);
    switch (style) {
    case HideStyle::blur:
    case HideStyle::frosted: {
        // Taking the ratio from the target device picks a layer with matching pixels, so it needs
        // no rescaling there.
        const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1;
        p.drawImage(QRectF(QPointF(0, 0), size), cachedBlurredLayer(style, dpr));
        break;
    }
    case HideStyle::pixelate: drawPixelate(p); break;
    case HideStyle::redact:
        drawWords(p);
        fillRounded(p, panel, 2, dark);
        break;
    case HideStyle::lineRedact:
        drawWords(p);
        // Reaches 1.5 points above and below the words, which span 7 to 11, and runs across the
        // gaps between them.
        fillRounded(p, QRectF(3, 5.5, 38, 7), 1.5, dark);
        fillRounded(p, QRectF(3, 15.5, 38, 7), 1.5, dark);
        break;
    case HideStyle::wordRedact:
        drawWords(p);
        // One bar per word, 1 point wider on either side: the word from 4 to 16 gets a bar from 3
        // to 17, and the gaps stay visible.
        for (const QRectF &r : {QRectF(3, 5.5, 14, 7), QRectF(20, 5.5, 10, 7), QRectF(33, 5.5, 8, 7),
                                QRectF(3, 15.5, 10, 7), QRectF(16, 15.5, 16, 7)})
            fillRounded(p, r, 1.5, dark);
        break;
    case HideStyle::hatch:
        drawWords(p);
        // Intersecting keeps the rounded clip the grid has already set; replacing it would let the
        // sample paint outside that shape.
        p.setClipPath(continuousRoundedRect(panel, 2), Qt::IntersectClip);
        // Covers the words with page colour, so only page shows between the strokes.
        p.fillRect(panel, page);
        p.setPen(QPen(dark, 1.4));
        for (const QLineF &line : hatchLines())
            p.drawLine(line);
        break;
    case HideStyle::marker:
        drawWords(p);
        for (const auto &[y, degrees] : {std::pair{5.0, -1.5}, std::pair{15.0, 1.0}}) {
            const QRectF bar(2, y, 40, 8);
            // Each bar turns about its own centre; without this save and restore the second bar
            // would also inherit the first one's rotation.
            p.save();
            p.translate(bar.center());
            p.rotate(degrees);
            p.translate(-bar.center());
            fillRounded(p, bar, 3.5, dark);
            p.restore();
        }
        break;
    }
    p.restore();
}

QImage HideSample::image(qreal devicePixelRatio) const
{
    QImage out(QSize(int(std::lround(44 * devicePixelRatio)), int(std::lround(28 * devicePixelRatio))),
               QImage::Format_ARGB32_Premultiplied);
    // Set before the painter opens, so paint can work in points and find this ratio on the device.
    out.setDevicePixelRatio(devicePixelRatio);
    out.fill(Qt::transparent);
    QPainter p(&out);
    paint(p, QPointF(0, 0));
    return out;
}

QString HideSample::shortLabel(HideStyle style)
{
    switch (style) {
    case HideStyle::lineRedact: return QStringLiteral("Line");
    case HideStyle::wordRedact: return QStringLiteral("Words");
    default: return style.title();
    }
}

namespace {

// A style's hit area and accessible element; the grid draws it.
class StyleCell : public QAbstractButton
{
public:
    explicit StyleCell(QWidget *parent) : QAbstractButton(parent)
    {
        setCheckable(true);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override {}
    // Stops a click from toggling the cell, so the checked state follows only setSelected.
    void nextCheckState() override {}
};

// Used for both measuring and drawing, so the cell height fits the labels.
QFont labelFont()
{
    return Theme::font(10);
}

} // namespace

HideStyleGrid::HideStyleGrid(HideStyle selected, std::function<void(HideStyle)> choose, QWidget *parent)
    : QWidget(parent), m_selected(selected), m_choose(std::move(choose))
{
    for (const HideStyle style : HideStyle::allCases()) {
        auto *cell = new StyleCell(this);
        cell->setToolTip(style.title());
        cell->setAccessibleName(style.title());
        // Rounds outwards to whole pixels, so the hit area covers the whole fractional cell.
        cell->setGeometry(cellRect(style).toAlignedRect());
        connect(cell, &QAbstractButton::clicked, this, [this, style] {
            if (m_choose)
                m_choose(style);
        });
        // Cells are looked up by style.index(), so allCases must list the styles in index order.
        m_cells.append(cell);
    }
    // Has to follow the loop, as it indexes a cell for every style.
    setSelected(selected);
    resize(sizeHint());
}

void HideStyleGrid::setSelected(HideStyle style)
{
    m_selected = style;
    // setChecked emits no clicked signal, so passing the selection back in does not call `choose`
    // again.
    for (const HideStyle s : HideStyle::allCases())
        m_cells[s.index()]->setChecked(s == style);
    update();
}

qreal HideStyleGrid::labelHeight() const
{
    return std::ceil(QFontMetricsF(labelFont()).height());
}

QRectF HideStyleGrid::cellRect(HideStyle style) const
{
    // Fills row by row: index 5 is row 1, column 1, with its left edge at 4 + 48 = 52.
    const int row = style.index() / columns;
    const int column = style.index() % columns;
    const qreal height = HideSample::size.height() + labelGap + labelHeight();
    return {ringRoom + column * (HideSample::size.width() + columnGap), ringRoom + row * (height + rowGap),
            HideSample::size.width(), height};
}

QRectF HideStyleGrid::sampleRect(HideStyle style) const
{
    return {cellRect(style).topLeft(), HideSample::size};
}

QSize HideStyleGrid::sizeHint() const
{
    // The marker cell stands for the bottom-right corner. A style placed in a further row or
    // column would fall outside this size.
    const QRectF last = cellRect(HideStyle::marker);
    return {int(std::ceil(last.right() + ringRoom)), int(std::ceil(last.bottom() + ringRoom))};
}

void HideStyleGrid::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QFont font = labelFont();
    p.setFont(font);
    for (const HideStyle style : HideStyle::allCases()) {
        const QRectF sample = sampleRect(style);
        p.save();
        p.setClipPath(continuousRoundedRect(sample, 5));
        HideSample{style}.paint(p, sample.topLeft());
        // Lifts the sample's clip before the rings and label, which lie outside it.
        p.restore();
        const bool selected = style == m_selected;
        if (selected) {
            // Two rings outside the edge, each stroked inside its own
            // rounded rectangle (radius 7 reaching 2 beyond, 8.5 reaching 3.5).
            p.strokePath(continuousRoundedRect(sample.adjusted(-1, -1, 1, 1), 6), QPen(Theme::ink(), 2));
            p.strokePath(continuousRoundedRect(sample.adjusted(-2.75, -2.75, 2.75, 2.75), 7.75),
                         QPen(Theme::foreground(), 1.5));
        }
        p.setPen(selected ? Theme::foreground() : Theme::tertiary());
        // Half a gap wider on each side, so neighbouring label areas meet without overlapping and
        // a label may outgrow its 44-point sample.
        const QRectF label(sample.left() - columnGap / 2, sample.bottom() + labelGap,
                           sample.width() + columnGap, labelHeight());
        p.drawText(label, Qt::AlignHCenter | Qt::AlignTop, HideSample::shortLabel(style));
    }
}
