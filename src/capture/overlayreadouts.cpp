/*
 * Works out what the overlay's readouts say and where they stand, without painting: pointer rows
 * and loupe, the column by a selection, the tag of a window or display, and the map of displays.
 * Rows are built first, measured, then placed, and moved to another side when they would leave the
 * display. The session is read and not changed; it holds global points, while the layouts come out
 * in points of the given view.
 */
#include "capture/overlayreadouts.h"

#include "capture/overlayhighlight.h"
#include "capture/overlaylegend.h"
#include "capture/overlaysession.h"
#include "capture/stitch.h"

#include <algorithm>
#include <cmath>

namespace {

// Joins several lambdas into one visitor for std::visit. A new piece type without a lambda of its
// own then fails to compile.
template<class... F>
struct Overloaded : F...
{
    using F::operator()...;
};
template<class... F>
Overloaded(F...) -> Overloaded<F...>;

QString integerText(double v)
{
    return QString::number(qint64(v));
}

// "12 × 34" followed by a unit, rounding halves away from zero.
QString sizeText(double w, double h, const char *unit)
{
    return QStringLiteral("%1 × %2 %3").arg(integerText(roundHalfAway(w)), integerText(roundHalfAway(h)),
                                            QLatin1String(unit));
}

// With an adjust key the row reads: move keys, their text, that key, "+ arrows resize", tab,
// "corner", Shift, "10 px". Without one, the four pieces in the middle are left out.
ReadoutRow keyHintRow(QStringList moveKeys, const QString &moveText, const std::optional<QString> &adjustCap)
{
    const auto text = [](const QString &t) {
        return TextPiece{t, OverlayFont::digitsMedium, ReadoutTone::foreground};
    };
    ReadoutRow row;
    row.pieces = {ChipsPiece{std::move(moveKeys)}, text(moveText)};
    if (adjustCap)
        row.pieces << ChipsPiece{{*adjustCap}} << text(QStringLiteral("+ arrows resize"))
                   << ChipsPiece{{QStringLiteral("tab")}} << text(QStringLiteral("corner"));
    row.pieces << ChipsPiece{{QStringLiteral("Shift")}} << text(QStringLiteral("10 px"));
    return row;
}

QStringList arrowKeys()
{
    return {QStringLiteral("←"), QStringLiteral("→"), QStringLiteral("↑"), QStringLiteral("↓")};
}

Rect viewBounds(const DisplayInfo &view)
{
    return Rect(0, 0, view.frame.width(), view.frame.height());
}

// A point rounded down to the device pixels of the display under it.
Point onPixelGrid(const OverlaySession &s, Point q)
{
    const auto d = OverlayHighlight::displayNear(s.displays, q);
    // Without a display a scale of 2 is assumed. At that scale 10.7 becomes floor(21.4) / 2 =
    // 10.5.
    const double scale = d ? d->scale : 2;
    return {std::floor(q.x * scale) / scale, std::floor(q.y * scale) / scale};
}

} // namespace

// Chips come out in brackets and a lit choice is starred: the plain hint reads "[←][→][↑][↓] 1 px
// [Shift] 10 px", the chosen free ratio "[0] Free*".
QString ReadoutRow::plainText() const
{
    QStringList words;
    for (const ReadoutPiece &piece : pieces) {
        std::visit(Overloaded{
                       [&](const TextPiece &t) { words << t.text; },
                       [&](const ChipsPiece &c) {
                           QString s;
                           for (const QString &k : c.keys)
                               s += u'[' + k + u']';
                           words << s;
                       },
                       [&](const ChoicePiece &c) {
                           words << (u'[' + c.key + QStringLiteral("] ") + c.label + (c.on ? QStringLiteral("*") : QString()));
                       },
                       [&](const RulePiece &) { words << QStringLiteral("|"); },
                       [&](const DisplayIconPiece &) { words << QStringLiteral("▭▭"); },
                   },
                   piece);
    }
    return words.join(u' ');
}

bool ReadoutRow::hasChoices() const
{
    return std::any_of(pieces.begin(), pieces.end(),
                       [](const ReadoutPiece &p) { return std::holds_alternative<ChoicePiece>(p); });
}

double ReadoutTag::width() const
{
    // 10 points of margin at each end, 8 between pieces and 38 for the map. The max keeps a tag
    // without pieces from counting -1 gaps.
    double w = 20 + 8 * double(std::max<qsizetype>(pieces.size() - 1, 0)) + (withMap ? 38 : 0);
    for (const TextPiece &t : pieces)
        w += OverlayText::width(t.text, t.font);
    return w;
}

namespace OverlayReadouts {

QString numberText(double v)
{
    if (v == std::floor(v) && std::abs(v) < 1e15)
        return integerText(v);
    return QString::asprintf("%.1f", v);
}

double gapAfter(const ReadoutPiece &piece)
{
    if (std::holds_alternative<ChoicePiece>(piece))
        return 2;
    if (std::holds_alternative<DisplayIconPiece>(piece))
        return 6;
    return 8;
}

double pieceWidth(const ReadoutPiece &piece)
{
    return std::visit(Overloaded{
                          [](const TextPiece &t) { return OverlayText::width(t.text, t.font); },
                          [](const ChipsPiece &c) {
                              double w = 3 * double(std::max<qsizetype>(c.keys.size() - 1, 0));
                              for (const QString &k : c.keys)
                                  w += OverlayLegend::chipWidth(k, 18);
                              return w;
                          },
                          [](const ChoicePiece &c) {
                              return OverlayLegend::chipWidth(c.key, 16)
                                     + OverlayText::width(c.label, OverlayFont::digitsMedium) + 14;
                          },
                          [](const RulePiece &) { return 1.0; },
                          [](const DisplayIconPiece &) { return 30.0; },
                      },
                      piece);
}

double rowWidth(const ReadoutRow &row)
{
    double w = 18;
    for (qsizetype i = 0; i < row.pieces.size(); ++i) {
        w += pieceWidth(row.pieces.at(i));
        if (i + 1 < row.pieces.size())
            w += gapAfter(row.pieces.at(i));
    }
    // The 18 above is 9 points at each end. A choice already has 7 free points inside its right
    // end, so just 3 of the 9 are kept after it.
    if (!row.pieces.isEmpty() && std::holds_alternative<ChoicePiece>(row.pieces.back()))
        w -= 6;
    return w;
}

QList<ChoiceTarget> choiceTargets(const ReadoutRow &row, const Rect &rect)
{
    QList<ChoiceTarget> targets;
    double x = rect.minX() + 9;
    for (const ReadoutPiece &piece : row.pieces) {
        const double w = pieceWidth(piece);
        if (const auto *c = std::get_if<ChoicePiece>(&piece)) {
            bool ok = false;
            // The key is the number reported for the choice, 0 for the free ratio. A key that is
            // no number gives no target, though x still moves past it.
            const int n = c->key.toInt(&ok);
            if (ok)
                targets.append({Rect(x, rect.minY(), w, rect.height()), n});
        }
        x += w + gapAfter(piece);
    }
    return targets;
}

Point pointerInView(const OverlaySession &s, const DisplayInfo &view)
{
    // Snapped before the view's origin is taken off, since the pixel grid is looked up by the
    // global point.
    const Point q = onPixelGrid(s, s.pointer);
    return {q.x - view.frame.minX(), q.y - view.frame.minY()};
}

QList<ReadoutRow> pointerRows(const OverlaySession &s, const DisplayInfo &view, Point p)
{
    // While a selection with some extent is pulled out from its anchor, its size takes the place
    // of the position, and the key hints go.
    if (s.selection && s.anchor && (s.selection->width() > 0 || s.selection->height() > 0)) {
        if (s.options.showPositionRow)
            return {sizeRow(s, *s.selection)};
        return {};
    }
    QList<ReadoutRow> rows;
    if (s.options.showPositionRow) {
        // The pixel figure comes from the point before it is floored: 10.5 at a scale of 2 reads
        // 10 pt and 21 px.
        const double b = view.scale;
        ReadoutRow row;
        row.pieces = {
            TextPiece{QStringLiteral("%1, %2 pt").arg(integerText(std::floor(p.x)), integerText(std::floor(p.y))),
                      OverlayFont::digitsSemibold, ReadoutTone::foreground},
            TextPiece{QStringLiteral("%1, %2 px")
                          .arg(integerText(std::floor(p.x * b)), integerText(std::floor(p.y * b))),
                      OverlayFont::digitsMedium, ReadoutTone::tertiary},
        };
        rows.append(row);
    }
    if (s.options.showKeyHintRow)
        rows.append(keyHintRow(arrowKeys(), QStringLiteral("1 px"), std::nullopt));
    return rows;
}

bool loupeShows(const OverlaySession &s)
{
    switch (s.options.loupe) {
    case LoupeMode::always:
        return true;
    case LoupeMode::whileHoldingM:
        return s.magnifierKeyHeld;
    case LoupeMode::toggleWithM:
        return s.magnifierToggledOn;
    }
    return false;
}

namespace {

// The loupe beside the pointer: on the rows' side, across from them
// vertically (above the pointer when the rows hang below), else past the
// rows; always inside the display.
Rect loupeFrame(Point p, bool rowsRight, double rowsTop, double rowsHeight, bool rowsBelow, const Rect &bounds)
{
    constexpr double size = loupeSize;
    double x = rowsRight ? p.x + 16 : p.x - 16 - size;
    double y = 0;
    if (rowsBelow) {
        y = p.y - 16 - size;
        // No room above: the loupe goes past the rows, or straight below the pointer when there
        // are none. The other branch mirrors this.
        if (y < bounds.minY() + 4)
            y = rowsHeight > 0 ? rowsTop + rowsHeight + 8 : p.y + 16;
    } else {
        y = p.y + 16;
        if (y + size > bounds.maxY() - 4)
            y = rowsHeight > 0 ? rowsTop - 8 - size : p.y - 16 - size;
    }
    // std::clamp needs an upper limit that is not below the lower one. On a display smaller than
    // the loupe and its margins the max makes both equal, and the left or top margin wins.
    x = std::clamp(x, bounds.minX() + 4, std::max(bounds.minX() + 4, bounds.maxX() - 4 - size));
    y = std::clamp(y, bounds.minY() + 4, std::max(bounds.minY() + 4, bounds.maxY() - 4 - size));
    return Rect(x, y, size, size);
}

} // namespace

std::optional<PointerCluster> pointerCluster(const OverlaySession &s, const DisplayInfo &view)
{
    if (!view.frame.contains(s.pointer))
        return std::nullopt;
    const Rect bounds = viewBounds(view);
    PointerCluster c;
    c.p = pointerInView(s, view);
    const Point p = c.p;
    const Rect square(p.x - 20, p.y - 20, 41, 41);
    const QList<ReadoutRow> rows = pointerRows(s, view, p);

    double w = 0;
    for (const ReadoutRow &r : rows)
        w = std::max(w, rowWidth(r));
    const double h = rows.isEmpty() ? 0 : 32 * double(rows.size()) - 8;
    // The side is chosen for the rows as one block, by the widest. In a view 1000 wide, rows 200
    // wide stay on the right up to p.x = 780, as 780 + 16 + 200 = 996.
    const bool right = p.x + 16 + w <= bounds.width() - 4;
    const bool below = p.y + 16 + h <= bounds.height() - 4;
    const double x = right ? p.x + 16 : p.x - 16 - w;
    const double y0 = below ? p.y + 16 : p.y - 16 - h;
    double y = y0;
    for (const ReadoutRow &r : rows) {
        const double rw = rowWidth(r);
        c.rows.append({Rect(x + (w - rw) / 2, y, rw, rowHeight), r});
        y += 32;
    }
    c.box = rows.isEmpty() ? square : square.united(Rect(x, y0, w, h)).insetBy(-34, -34).offsetBy(0, 10);
    if (loupeShows(s)) {
        c.loupe = loupeFrame(p, right, y0, h, below, bounds);
        // The loupe's shadow reaches 30 points, moved 10 down.
        c.box = c.box.united(c.loupe->insetBy(-30, -30).offsetBy(0, 10));
    }
    return c;
}

ReadoutRow sizeRow(const OverlaySession &s, const Rect &area)
{
    // The pixel size comes from the stitch plan, not from the area times one scale, since an area
    // over several displays may mix scales.
    const StitchPlan plan = StitchPlan::make(area.standardized(), s.displays);
    ReadoutRow row;
    row.pieces.append(TextPiece{sizeText(plan.pixelWidth, plan.pixelHeight, "px"), OverlayFont::digitsSemibold,
                                ReadoutTone::foreground});
    if (plan.spansDisplays())
        row.pieces << RulePiece{} << DisplayIconPiece{}
                   << TextPiece{u'@' + numberText(plan.scale) + QStringLiteral("×"), OverlayFont::digitsSemibold,
                                ReadoutTone::foreground};
    if (plan.upscalesPart())
        row.pieces << RulePiece{}
                   << TextPiece{numberText(plan.minDisplayScale()) + QStringLiteral("× part upscaled"),
                                OverlayFont::digitsMedium, ReadoutTone::secondary};
    return row;
}

QString currentRatioLabel(const OverlaySession &s, int index)
{
    if (index < 0 || index >= s.options.ratios.size())
        return {};
    const AspectRatio r = s.options.ratios.at(index);
    // Only the chosen entry can be turned, which swaps its sides: 16 by 9 is then labelled as 9 by
    // 16.
    if (s.ratio && s.ratio->index == index && s.ratio->turned)
        return AspectRatio{r.height, r.width}.label();
    return r.label();
}

QList<ReadoutPiece> ratioPieces(const OverlaySession &s, bool ratioExpanded)
{
    const QList<AspectRatio> &ratios = s.options.ratios;
    if (ratios.isEmpty())
        return {};
    const bool chosen = s.ratio && s.ratio->index >= 0 && s.ratio->index < ratios.size();
    const QString free = QStringLiteral("Free");
    if (ratioExpanded) {
        // Ratio i answers to the key i + 1 because 0 is taken by Free; choiceTargets reads these
        // numbers back.
        QList<ReadoutPiece> pieces{ChoicePiece{QStringLiteral("0"), free, !s.ratio.has_value()}};
        for (int i = 0; i < ratios.size(); ++i)
            pieces.append(ChoicePiece{QString::number(i + 1), currentRatioLabel(s, i), s.ratio && s.ratio->index == i});
        return pieces;
    }
    if (!chosen)
        return {ChoicePiece{QStringLiteral("0"), free, true}};
    return {ChoicePiece{QString::number(s.ratio->index + 1), currentRatioLabel(s, s.ratio->index), true}};
}

// Places the column in global points, because the selection may lie on another display than the
// view, and turns it into view points at the end. Nothing is returned without a selection or when
// the options leave no row.
std::optional<ReadoutColumn> adjustColumn(const OverlaySession &s, const DisplayInfo &view, bool ratioExpanded)
{
    if (!s.selection)
        return std::nullopt;
    const Rect sel = s.selection->standardized();
    const QList<ReadoutPiece> ratios = ratioPieces(s, ratioExpanded);
    QList<ReadoutRow> rows;
    if (s.options.showPositionRow) {
        ReadoutRow first = sizeRow(s, sel);
        if (!ratios.isEmpty())
            first.pieces << RulePiece{} << ratios;
        rows.append(first);
    } else if (!ratios.isEmpty()) {
        rows.append(ReadoutRow{ratios});
    }
    if (s.options.showKeyHintRow)
        rows.append(keyHintRow(arrowKeys(), QStringLiteral("move"), OverlayLegend::adjustKeyCap(s.options.adjustKey)));
    if (rows.isEmpty())
        return std::nullopt;

    double w = 0;
    for (const ReadoutRow &r : rows)
        w = std::max(w, rowWidth(r));
    const double h = 30 * double(rows.size()) - 6;
    // Half a point up from the bottom edge, so the lookup stays within the selection: a bottom at
    // 1080 asks for 1079.5, not for the first line of a display below.
    const auto found = OverlayHighlight::displayNear(s.displays, {sel.minX(), sel.maxY() - 0.5});
    const Rect d = found ? found->frame : view.frame;
    double y = sel.maxY() + 14;
    // Below the selection, else above it, else inside at its bottom. On a display from 0 to 1080
    // with h = 54, a selection from 100 to 1050 fails below (1064 + 54 > 1076) and gets 100 - 14 -
    // 54 = 32; one from 40 to 1050 would get -28 above and so takes 1050 - 14 - 54 = 982.
    if (y + h > d.maxY() - 4)
        y = sel.minY() - 14 - h;
    if (y < d.minY() + 4)
        y = sel.maxY() - 14 - h;
    // The right limit is applied second, so a column wider than the display keeps its right end
    // visible and overruns on the left.
    double x = std::max(sel.minX(), d.minX() + 4);
    x = std::min(x, d.maxX() - 4 - w);
    x -= view.frame.minX();
    y -= view.frame.minY();

    ReadoutColumn c;
    for (qsizetype i = 0; i < rows.size(); ++i)
        c.rows.append({Rect(x, y + 30 * double(i), rowWidth(rows.at(i)), rowHeight), rows.at(i)});
    c.box = Rect(x, y, w, h);
    return c;
}

QList<ChoiceTarget> choiceTargets(const ReadoutColumn &column)
{
    QList<ChoiceTarget> targets;
    for (const PlacedRow &r : column.rows)
        targets << choiceTargets(r.row, r.frame);
    return targets;
}

bool hoversRatioRow(const ReadoutColumn &column, Point p)
{
    return std::any_of(column.rows.begin(), column.rows.end(), [&](const PlacedRow &r) {
        return r.row.hasChoices() && r.frame.insetBy(-4, -4).contains(p);
    });
}

QList<TextPiece> tagPieces(const QString &name, double width, double height, double scale)
{
    return {
        TextPiece{name, OverlayFont::tagName, ReadoutTone::foreground},
        TextPiece{sizeText(width, height, "pt"), OverlayFont::digitsRegular, ReadoutTone::foreground},
        TextPiece{sizeText(width * scale, height * scale, "px"), OverlayFont::digitsRegular, ReadoutTone::tertiary},
    };
}

std::optional<ReadoutTag> tagLayout(const OverlaySession &s, const DisplayInfo &view, const QString &viewName,
                                    const std::optional<DisplayInfo> &windowDisplay)
{
    const Rect bounds = viewBounds(view);
    if (s.mode == CaptureMode::window) {
        const auto w = s.pickedWindow();
        if (!w)
            return std::nullopt;
        const Rect f = w->frame.standardized().offsetBy(-view.frame.minX(), -view.frame.minY());
        ReadoutTag tag;
        tag.pieces = tagPieces(w->appName, f.width(), f.height(), windowDisplay ? windowDisplay->scale : view.scale);
        // The tag starts 36 points above the window's top, or 10 inside it when that would be less
        // than 4 from the view's edge: a top at 40 gives 4, a top at 39 gives 49.
        double y = f.minY() - 10 - 26;
        if (y < 4)
            y = f.minY() + 10;
        tag.origin = {std::min(std::max(f.minX(), 4.0), bounds.width() - tag.width() - 4), y};
        return tag;
    }
    if (s.mode == CaptureMode::screen && view.frame.contains(s.pointer)) {
        ReadoutTag tag;
        tag.withMap = true;
        tag.pieces = tagPieces(viewName, bounds.width(), bounds.height(), view.scale);
        tag.origin = {bounds.width() - 32 - tag.width(), 56};
        return tag;
    }
    return std::nullopt;
}

QList<MapDisplay> displayMap(const QList<DisplayInfo> &displays, std::uint32_t view, const Rect &m)
{
    Rect u = Rect::null();
    for (const DisplayInfo &d : displays)
        u = u.united(d.frame);
    QList<MapDisplay> out;
    if (u.isNull() || u.width() <= 0 || u.height() <= 0)
        return out;
    // One factor for both directions keeps the proportions. Two displays of 1920 by 1080 side by
    // side in a 30 by 12 map give min(30 / 3840, 12 / 1080), about 0.0078, so each takes 15 by
    // about 8.4, placed from the map's top left.
    const double k = std::min(m.width() / u.width(), m.height() / u.height());
    for (const DisplayInfo &d : displays) {
        const Rect g = d.frame;
        const Rect r(m.minX() + (g.minX() - u.minX()) * k, m.minY() + (g.minY() - u.minY()) * k, g.width() * k,
                     g.height() * k);
        out.append({r.insetBy(0.5, 0.5), d.id == view});
    }
    return out;
}

CrosshairGeometry::Arms pointerArms(const OverlaySession &s)
{
    // Arms are limited during a drag with some extent, not while edges are adjusted. Both points
    // are put on the pixel grid first, so moves within one device pixel leave the result as it is.
    if (s.anchor && !s.adjustEdges && s.selection && (s.selection->width() > 0 || s.selection->height() > 0))
        return CrosshairGeometry::armsToward(onPixelGrid(s, *s.anchor), onPixelGrid(s, s.pointer));
    return CrosshairGeometry::Arms::all;
}

// Without a still, or without a sample at that pixel, the ground counts as dark and the marker's
// centre is drawn white.
bool pointerIsOnLight(const OverlaySession &s, const DisplayInfo &view, Point p)
{
    const auto still = s.stills.find(view.id);
    if (still == s.stills.end())
        return false;
    const double b = view.scale;
    const auto rgb = ContrastDot::sample(still->second, int(std::floor(p.x * b)), int(std::floor(p.y * b)));
    return rgb && ContrastDot::isLight(rgb->red, rgb->green, rgb->blue);
}

std::optional<LoupeCut> loupeCut(QSize still, Point p, double scale, const Rect &l)
{
    const int px = int(std::floor(p.x * scale));
    const int py = int(std::floor(p.y * scale));
    // Starts 8 pixels before the pointer's own. Near an edge the cut is smaller and its target
    // moves by what is missing: at px = 3, wanted starts at -5 and the cut at 0, so the target
    // begins 5 cells in from the left.
    const QRect wanted(px - 8, py - 8, loupePixels, loupePixels);
    const QRect cut = wanted.intersected(QRect(QPoint(0, 0), still));
    if (cut.isEmpty())
        return std::nullopt;
    return LoupeCut{cut, Rect(l.minX() + (cut.x() - wanted.x()) * loupeZoom, l.minY() + (cut.y() - wanted.y()) * loupeZoom,
                              cut.width() * loupeZoom, cut.height() * loupeZoom)};
}

Rect loupeCentre(const Rect &l)
{
    // The pointer's pixel has 8 before it in each direction, which makes 64 points with cells of
    // 8; this offset must follow loupeZoom and the 8 in loupeCut.
    return Rect(l.minX() + 64, l.minY() + 64, loupeZoom, loupeZoom);
}

Rect toLoupe(const Rect &r, Point p, double scale, const Rect &l)
{
    // Same origin as in loupeCut, so shapes lie on the picture's pixels. Nothing is cut here:
    // rectangles outside the loupe come out beyond its frame.
    const double ox = std::floor(p.x * scale) - 8;
    const double oy = std::floor(p.y * scale) - 8;
    return Rect(l.minX() + (r.minX() - ox) * loupeZoom, l.minY() + (r.minY() - oy) * loupeZoom, r.width() * loupeZoom,
                r.height() * loupeZoom);
}

} // namespace OverlayReadouts
