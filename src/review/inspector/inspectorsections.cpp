/*
 * Builds the inspector's rows for a tool and sends the user's choices back to the review
 * controller. `rows` gathers the style mark, the remembered entry and the current paint into one
 * Section, whose methods make the rows and ask the pure rules further down which segment to
 * select; a style mark goes ahead of the entry. Callbacks either call the controller directly or
 * go through `restyle`, which changes the remembered entry first and the mark second. They hold
 * the controller by reference, so it has to outlive the widgets. `Live` carries reusable controls
 * from one build to the next.
 */
#include "review/inspector/inspectorsections.h"

#include "app/appmodel.h"
#include "app/appsettings.h"
#include "review/editor/reviewcontroller.h"
#include "review/inspector/fillcontrols.h"
#include "review/inspector/hidesamples.h"
#include "review/inspector/inspectorparts.h"
#include "review/inspector/looksamples.h"
#include "review/inspector/paintrow.h"
#include "review/inspector/textspots.h"
#include "ui/theme.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace InspectorSection {

namespace {

using Entry = ReviewToolMemory::Entry;

// The last fallback in `text`, used when neither the mark nor the entry supplies a style.
const MarkTextStyle defaultTextStyle{MarkTextStyle::Vertical::middle, MarkTextStyle::Align::centre,
                                     MarkWeight::medium, MarkTextStyle::Ink::mark, std::nullopt};

// A QList lets `colour` compare the palette by value with the one a kept row already shows.
QList<MarkColor> row(const std::array<MarkColor, 6> &colours) { return {colours.begin(), colours.end()}; }

// The label starts without a parent; the layout it is added to gives it one, and with that an
// owner.
QLabel *smallTitle(const QString &text)
{
    auto *label = new QLabel(text);
    label->setFont(Theme::font(11, QFont::DemiBold));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Theme::tertiary());
    label->setPalette(palette);
    return label;
}

// What every row of one section reads.
struct Section
{
    // A Section lasts for one `rows` call while the widgets live on, so callbacks capture the
    // controller and not `this`.
    ReviewController &controller;
    ReviewTool tool;
    std::optional<Mark> mark;
    std::optional<Entry> entry;
    MarkPaint paint;
    MarkWeight weight;
    Live &live;
    const Live *keep = nullptr;

    InspectorRow *colour(const QString &label, QList<MarkColor> palette, bool custom)
    {
        // The QPointers come first because they turn null once their widgets are destroyed. A
        // different label, palette or custom flag also forces a new row, as when a highlight row
        // goes from the pastel to the strong colours.
        if (keep && keep->paintRow && keep->colourRow && keep->colourRow->label() == label
            && keep->paintRow->palette() == palette && keep->paintRow->custom() == custom) {
            // The kept row may show an older paint, so it is brought up to date before reuse. What
            // is returned is the old widget itself, so clearing out the previous rows has to spare
            // it.
            keep->paintRow->setSelected(paint);
            live.paintRow = keep->paintRow;
            live.colourRow = keep->colourRow;
            return keep->colourRow;
        }
        auto *paintRow = new PaintRow(controller, paint, palette, custom);
        auto *row = new InspectorRow(label, paintRow);
        // Recorded so that the next build can receive this `Live` as `keep` and find both widgets
        // again.
        live.paintRow = paintRow;
        live.colourRow = row;
        return row;
    }

    // "Standard" and "Minimal", drawn as their looks.
    InspectorRow *look()
    {
        // Capturing this local reference by reference binds to the controller itself, so the
        // callback stays valid after the method returns. The other row builders rely on the same
        // thing.
        ReviewController &c = controller;
        // Segment numbers double as enum values: `index()` picks the selection and the cast turns
        // a click back into a look. The order of the glyphs and help texts has to follow the enum.
        auto *looks = new SegmentedRow(2, shownLook(mark, entry).index(),
                                       [&c](int i) { setLook(c, MarkLook(static_cast<MarkLook::Value>(i))); },
                                       [](QPainter &p, const QRectF &r, int i, const QColor &fg) {
                                           LookGlyph{i == 1}.paint(p, QRectF(r.center() - QPointF(8, 8), QSizeF(16, 16)),
                                                                   fg);
                                       });
        looks->setHelp(0, QStringLiteral("Standard"));
        looks->setHelp(1, QStringLiteral("Minimal"));
        return new InspectorRow(QStringLiteral("Look"), looks);
    }

    // The six heads of one end; the start's point the other way.
    InspectorRow *heads(bool start)
    {
        ReviewController &c = controller;
        const ArrowHead shown = start ? shownStartHead(mark, entry, tool) : shownHead(mark, entry, tool);
        // There is one segment for each head, and a click casts its number straight to an
        // ArrowHead, so `allCases` has to run in the order of the enum's values.
        auto *row = new SegmentedRow(
            int(ArrowHead::allCases().size()), shown.index(),
            [&c, start](int i) {
                const ArrowHead head(static_cast<ArrowHead::Value>(i));
                start ? setStartHead(c, head) : setEndHead(c, head);
            },
            [start](QPainter &p, const QRectF &r, int i, const QColor &fg) {
                // Half the sample's size is taken off the centre to centre it. At 18 wide the
                // sample is drawn at its design scale, without enlarging.
                HeadSample{ArrowHead(static_cast<ArrowHead::Value>(i)), start}.paint(
                    p, QRectF(r.center() - QPointF(9, 5), QSizeF(18, 10)), fg);
            });
        for (const ArrowHead h : ArrowHead::allCases())
            row->setHelp(h.index(), InspectorText::titleCase(h.rawValue()));
        return new InspectorRow(start ? QStringLiteral("Start") : QStringLiteral("End"), row);
    }

    // The fill colour menu over the strength slider.
    InspectorRow *fill()
    {
        auto *box = new QWidget;
        auto *column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(8);
        // The fill colour may be unset, so the menu also gets the line's colour, which stands in
        // for it.
        column->addWidget(new FillMenu(controller, fillColour(mark, entry), lineColour(paint)), 0, Qt::AlignLeft);
        auto *slider = new FillSlider(controller, fillPercent(mark, entry));
        // Unlike the colour row, the slider is made anew on each build; `keep` is not consulted
        // here, and `live` just tells the panel which slider is current.
        live.fillSlider = slider;
        column->addWidget(slider);
        return new InspectorRow(QStringLiteral("Fill"), box);
    }

    // S, M and L are weights 0, 1 and 2. Tools label the row "Weight", "Size" or "Strength", but
    // the click goes to the same `setWeight`.
    InspectorRow *weights(const QString &label)
    {
        ReviewController &c = controller;
        return new InspectorRow(label, InspectorText::segmentedRow({"S", "M", "L"}, weight.index(), [&c](int i) {
                                    c.setWeight(MarkWeight(static_cast<MarkWeight::Value>(i)));
                                }));
    }

    // Once there is a mark the entry is not asked, even if the mark's look is unset. An empty
    // optional compares unequal to `minimal`, so an unset look counts as standard.
    [[nodiscard]] bool showsMinimal() const
    {
        const std::optional<MarkLook> look = mark ? mark->look : entry ? entry->look : std::nullopt;
        return look == MarkLook::minimal;
    }

    // Titles and callback both index `lineWidths`, so a new width needs adding only there. A width
    // that matches no segment, such as 1.25, leaves the control without a selection.
    SegmentedRow *lineWidthControl()
    {
        QStringList titles;
        for (const double w : lineWidths)
            titles.append(QString::number(w));
        ReviewController &c = controller;
        return InspectorText::segmentedRow(titles, lineWidthSegment(currentLineWidth(mark, entry)),
                                           [&c](int i) { setLineWidth(c, lineWidths[i]); });
    }

    // The standard look offers three weights; the minimal look offers exact line widths with the
    // dash choice beneath them.
    InspectorRow *lineWeight()
    {
        if (!showsMinimal())
            return weights(QStringLiteral("Weight"));
        auto *box = new QWidget;
        auto *column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(8);
        column->addWidget(lineWidthControl());
        // Static because the paint callback captures nothing and runs long after this method has
        // returned. The order is that of `dashSegment`: solid, dashed, dotted. The 0.1 dash looks
        // like a dot because the sample's pen has round caps.
        static const QList<std::optional<QList<qreal>>> patterns{std::nullopt, QList<qreal>{4, 3},
                                                                 QList<qreal>{0.1, 3}};
        ReviewController &c = controller;
        auto *dashes = new SegmentedRow(3, dashSegment(mark, entry), [&c](int i) { c.setDash(i); },
                                        [](QPainter &p, const QRectF &r, int i, const QColor &fg) {
                                            DashSample{patterns[i]}.paint(
                                                p, QRectF(r.center() - QPointF(11, 4), QSizeF(22, 8)), fg);
                                        });
        const QStringList names{"Solid", "Dashed", "Dotted"};
        // The segments show painted lines without words, so a screen reader needs these names to
        // tell them apart.
        for (int i = 0; i < 3; ++i)
            dashes->segment(i)->setAccessibleName(names[i]);
        column->addWidget(dashes);
        return new InspectorRow(QStringLiteral("Weight"), box);
    }

    InspectorRow *text(const QString &label, bool spots)
    {
        // `shown` decides what is selected. For a mark that has no text yet it is the style the
        // controller remembers for that mark.
        const MarkTextStyle shown = mark ? (mark->text ? mark->text->style : controller.rememberedTextStyle(*mark))
                                         : entry && entry->text ? *entry->text : defaultTextStyle;
        // `start` is the base for edits: each callback copies it and changes one setting, so the
        // others survive the click. The copy dates from the build, so a style changed later is
        // picked up only when the rows are built again.
        const MarkTextStyle start = mark && mark->text ? mark->text->style
                                  : entry && entry->text ? *entry->text : defaultTextStyle;
        ReviewController &c = controller;
        auto *box = new QWidget;
        auto *column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(8);
        if (spots) {
            column->addWidget(smallTitle(QStringLiteral("Click a spot to place the text")));
            column->addWidget(new TextSpots(shown, [&c, start](const TextSpots::Spot &spot) {
                MarkTextStyle next = start;
                // An outside spot leaves the inside alignment as it was. An inside spot has to
                // clear `outside` too, or the earlier outside place would remain set beside the
                // new alignment.
                if (spot.outside) {
                    next.outside = spot.outside;
                } else {
                    next.vertical = spot.vertical;
                    next.align = spot.align;
                    next.outside.reset();
                }
                c.setTextStyle(next);
            }));
        }
        column->addSpacing(2);
        column->addWidget(smallTitle(QStringLiteral("Text size")));
        auto *sizes = new SegmentedRow(3, shown.size.index(),
                                       [&c, start](int i) {
                                           MarkTextStyle next = start;
                                           next.size = MarkWeight(static_cast<MarkWeight::Value>(i));
                                           c.setTextStyle(next);
                                       },
                                       [](QPainter &p, const QRectF &r, int i, const QColor &fg) {
                                           p.setPen(fg);
                                           // The three letters grow with the size they stand for;
                                           // the list has one entry for each of the three
                                           // segments.
                                           p.setFont(Theme::font(QList<qreal>{10, 12.5, 15}[i], QFont::DemiBold));
                                           p.drawText(r, Qt::AlignCenter, QStringLiteral("A"));
                                       });
        sizes->setAccessibleName(QStringLiteral("Text size"));
        column->addWidget(sizes);
        column->addSpacing(2);
        column->addWidget(smallTitle(QStringLiteral("Text colour")));
        // The titles have to follow the order of the Ink values, since a click casts the segment
        // number to one.
        column->addWidget(InspectorText::segmentedRow({"Mark", "Ink", "White"}, shown.ink.index(), [&c, start](int i) {
            MarkTextStyle next = start;
            next.ink = MarkTextStyle::Ink(static_cast<MarkTextStyle::Ink::Value>(i));
            c.setTextStyle(next);
        }));
        return new InspectorRow(label, box);
    }

    // Text being edited counts as a label, so the text row is there while the first words are
    // typed and the mark holds none yet. Without a mark the answer is false.
    [[nodiscard]] bool labelled() const { return mark && (mark->text || controller.isEditingText()); }
};

} // namespace

double currentLineWidth(const std::optional<Mark> &mark, const std::optional<Entry> &entry)
{
    if (mark)
        return mark->effectiveLineWidth();
    if (!entry)
        return 1.5;
    // An explicit width goes first, then the hairline flag, and only then the width derived from
    // the weight. An entry with a width of 2 and the hairline flag therefore shows 2.
    if (entry->lineWidth)
        return *entry->lineWidth;
    if (entry->hairline.value_or(false))
        return 0.5;
    return entry->weight.minimalLineWidth();
}

std::optional<int> lineWidthSegment(double width)
{
    // The listed widths lie at least 0.25 apart, so the 0.01 tolerance can match one segment at
    // most: 0.755 selects 0.75 at index 1, while 1.25 selects nothing.
    for (int i = 0; i < lineWidths.size(); ++i)
        if (std::abs(lineWidths[i] - width) < 0.01)
            return i;
    return std::nullopt;
}

MarkWeight weightForLineWidth(double width)
{
    // Of the widths on offer, 0.5, 0.75 and 1 become small, 1.5 medium and 2 large.
    return width >= 2 ? MarkWeight::large : width >= 1.5 ? MarkWeight::medium : MarkWeight::small;
}

qint64 magnifierZoom(const std::optional<Mark> &mark, const std::optional<Entry> &entry)
{
    if (mark) {
        if (const auto *m = mark->kind.get<Mark::Kind::Magnifier>()) {
            // The test for a positive spot comes first because it guards the division. A lens of
            // 60 over a spot of 25 gives 2.4 and shows as 2; a ratio of 7.6 rounds to 8.
            if (m->spotRadius > 0 && m->radius / m->spotRadius < 8)
                return std::lround(m->radius / m->spotRadius);
            return 8;
        }
    }
    // A mark of another kind also ends up here, so it shows the entry's zoom.
    return entry && entry->zoom ? *entry->zoom : 3;
}

int zoomSegment(qint64 zoom)
{
    const qsizetype i = zooms.indexOf(zoom);
    // Index 1 is the zoom of 3 in `zooms` and has to move with it if that list changes. A zoom of
    // 5, which is not listed, selects it.
    return i >= 0 ? int(i) : 1;
}

int dashSegment(const std::optional<Mark> &mark, const std::optional<Entry> &entry)
{
    // With a mark, flags it leaves unset count as false and are not filled in from the entry.
    const bool dotted = mark ? mark->dotted.value_or(false) : entry && entry->dotted.value_or(false);
    const bool dashed = mark ? mark->dashed.value_or(false) : entry && entry->dashed.value_or(false);
    return dotted ? 2 : dashed ? 1 : 0;
}

std::optional<quint32> fillColour(const std::optional<Mark> &mark, const std::optional<Entry> &entry)
{
    if (mark)
        return mark->fillHex;
    return entry ? entry->fillHex : std::nullopt;
}

qint64 fillPercent(const std::optional<Mark> &mark, const std::optional<Entry> &entry)
{
    // What the renderer draws when none is set.
    constexpr qint64 drawn = 10;
    // A mark without a strength shows 10, whatever the entry remembers.
    if (mark)
        return mark->fill.value_or(drawn);
    return entry ? entry->fill.value_or(drawn) : drawn;
}

// The mask keeps the lower 24 bits, so a stored 0xFF3366CC becomes 0x3366CC.
quint32 lineColour(const MarkPaint &paint) { return paint.hex ? *paint.hex & 0xFFFFFF : paint.color.rgb(); }

MarkLook shownLook(const std::optional<Mark> &mark, const std::optional<Entry> &entry)
{
    const std::optional<MarkLook> look = mark ? mark->look : entry ? entry->look : std::nullopt;
    // `setLook` stores the standard look as an empty value, and this turns it back into a segment
    // to select.
    return look.value_or(MarkLook::standard);
}

ArrowHead shownHead(const std::optional<Mark> &mark, const std::optional<Entry> &entry, ReviewTool tool)
{
    if (mark)
        return mark->effectiveHead();
    if (entry && entry->head)
        return *entry->head;
    // The tool matters only here, when neither a mark nor the entry names a head.
    return tool == ReviewTool::line ? ArrowHead::none : ArrowHead::classic;
}

ArrowHead shownStartHead(const std::optional<Mark> &mark, const std::optional<Entry> &entry, ReviewTool tool)
{
    if (mark)
        return mark->effectiveStartHead();
    if (entry && entry->startHead)
        return *entry->startHead;
    // An entry can ask for both ends without naming a start head; the start then repeats the
    // end's. With `bothEnds` set, `head` open and no `startHead`, this gives open.
    if (entry && entry->bothEnds.value_or(false))
        return shownHead(mark, entry, tool);
    return ArrowHead::none;
}

namespace {

// One inspector edit: the style tool's slot entry (stored, else its default)
// and the style mark take the same change; the mark's is one undoable edit.
template<typename Change>
void restyle(ReviewController &controller, const Change &change)
{
    // `change` may run twice, on an Entry and on a Mark, so it has to be generic and may touch
    // only fields that both have under the same name. A tool without a slot skips the memory, and
    // without a style mark nothing on the image changes.
    if (const auto slot = controller.styleTool().slot()) {
        ReviewToolMemory memory = controller.toolMemory();
        Entry entry = memory.entry(*slot);
        change(entry);
        memory.setEntry(*slot, entry);
        controller.rememberTools(memory);
    }
    // The mark is fetched after the memory is stored, and the changed copy goes back in a single
    // `updateMark` call, which is what keeps the edit to one undo step.
    if (std::optional<Mark> mark = controller.styleMark()) {
        change(*mark);
        controller.updateMark(*mark);
    }
}

} // namespace

void setLineWidth(ReviewController &controller, double width)
{
    const MarkWeight weight = weightForLineWidth(width);
    restyle(controller, [&](auto &look) {
        look.lineWidth = width;
        // The old flag goes so that it cannot contradict the explicit width, and the weight
        // follows so that the S, M and L control stays near it: 0.75 is stored with small.
        look.hairline.reset();
        look.weight = weight;
    });
}

void setLook(ReviewController &controller, MarkLook look)
{
    restyle(controller, [&](auto &target) {
        // The cast to an optional gives both branches the same type.
        target.look = look == MarkLook::minimal ? std::optional<MarkLook>(look) : std::nullopt;
    });
}

void setEndHead(ReviewController &controller, ArrowHead head)
{
    // Unlike the start head, `none` is stored here as a real value. Left unset, an arrow's entry
    // would fall back to the classic head in `shownHead`.
    restyle(controller, [&](auto &target) { target.head = head; });
}

void setStartHead(ReviewController &controller, ArrowHead head)
{
    restyle(controller, [&](auto &target) {
        // Both fields have to go: with `bothEnds` left true, `shownStartHead` would repeat the
        // end's head although none was chosen.
        if (head == ArrowHead::none) {
            target.startHead.reset();
            target.bothEnds.reset();
        } else {
            target.startHead = head;
            target.bothEnds = true;
        }
    });
}

// `live` is written only where a row is made and is not cleared here, so a tool without a colour
// row leaves the caller's values in place.
QList<InspectorRow *> rows(ReviewController &controller, ReviewTool tool, Live &live,
                           const std::function<InspectorRow *()> &numbering, const Live *keep)
{
    const std::optional<Mark> mark = controller.styleMark();
    const MarkPaint paint = mark ? MarkPaint{mark->color, mark->hex} : controller.toolPaint();
    // The values follow the order in which Section declares its members, so a member added in the
    // middle has to be added here too.
    Section s{controller, tool, mark, controller.styleEntry(), paint, mark ? mark->weight : controller.toolWeight(),
              live, keep};
    const QList<MarkColor> strong = row(MarkColor::strong());
    ReviewController &c = controller;
    QList<InspectorRow *> out;
    switch (tool.value()) {
    case ReviewTool::arrow:
    case ReviewTool::line:
    case ReviewTool::path:
        out = {s.colour("Colour", strong, true), s.lineWeight(), s.look(), s.heads(false), s.heads(true)};
        // Lines get the text row only once they carry or are getting a label, whereas shapes below
        // offer it from the start, even before a mark exists.
        if (s.labelled())
            out.append(s.text("Text", false));
        break;
    case ReviewTool::rect:
    case ReviewTool::ellipse:
        // Only the minimal look fills its shape: the standard look's
        // outline would store a fill that nothing draws.
        out = {s.colour("Colour", strong, true), s.lineWeight()};
        if (s.showsMinimal())
            out.append(s.fill());
        out.append(s.text("Text", false));
        break;
    case ReviewTool::text:
    case ReviewTool::callout: out = {s.colour("Colour", strong, true), s.weights("Size")}; break;
    case ReviewTool::highlight: {
        const bool spotlight = mark ? mark->kind.is<Mark::Kind::Spotlight>()
                                    : tool == ReviewTool::highlight && controller.highlightIsSpotlight();
        out = {new InspectorRow("Style", InspectorText::segmentedRow({"Highlight", "Spotlight"}, spotlight ? 1 : 0,
                                                                     [&c](int i) { c.setSpotlight(i == 1); }))};
        // A spotlight has neither colour nor weight, so its style switch stands alone.
        if (!spotlight) {
            const bool marker = mark && mark->kind.is<Mark::Kind::Scribble>();
            // Scribble marks offer the strong colours, other highlights the pastel ones.
            out.append(s.colour("Colour", marker ? strong : row(MarkColor::pastel()), true));
            out.append(s.weights("Weight"));
        }
        break;
    }
    case ReviewTool::hide: {
        // `hide` is null without a mark or for a mark of another kind, and the tool's own style is
        // then shown.
        const Mark::Kind::Hide *hide = mark ? mark->kind.get<Mark::Kind::Hide>() : nullptr;
        const HideStyle style = hide ? hide->style : controller.hideToolStyle();
        // The grid's ring room lies beyond the row's drawn width.
        out = {new InspectorRow("Style", new HideStyleGrid(style, [&c](HideStyle h) { c.setHideStyle(h); }),
                                InspectorRow::Extent::beyond)};
        // A style has a strength or, if it is the hatch, a colour; other styles get neither row.
        if (style.hasStrength())
            out.append(s.weights("Strength"));
        else if (style == HideStyle::hatch)
            out.append(s.colour("Colour", strong, false));
        // This is the one text row with the spot picker, and it needs a mark that can hold a label
        // as well as a label to style.
        if (mark && mark->acceptsLabel() && s.labelled())
            out.append(s.text("Text in the mark", true));
        break;
    }
    case ReviewTool::step:
        out = {s.colour("Colour", strong, true), s.weights("Size")};
        // Calling an empty std::function throws, so a caller without a numbering row may pass
        // none.
        if (numbering)
            out.append(numbering());
        break;
    case ReviewTool::magnifier: {
        QStringList zoomTitles;
        for (const qint64 z : zooms)
            zoomTitles.append(QStringLiteral("%1×").arg(z));
        out.append(new InspectorRow("Zoom", InspectorText::segmentedRow(
                                                zoomTitles, zoomSegment(magnifierZoom(mark, s.entry)),
                                                [&c](int i) { c.setMagnifierZoom(zooms[i]); })));
        out.append(s.weights("Size"));
        // A value set on the mark decides even when it is false; only an unset one falls back to
        // the entry.
        const bool hides = mark && mark->hidesConnector ? *mark->hidesConnector
                                                        : s.entry && s.entry->hidesConnector.value_or(false);
        out.append(new InspectorRow("Line", InspectorText::segmentedRow({"Show", "Hide"}, hides ? 1 : 0, [&c](int i) {
                                        // The stored flag says hidden while the controller takes
                                        // shown, hence the reversed test: segment 0, "Show",
                                        // passes true.
                                        c.setShowsConnector(i == 0);
                                    })));
        out.append(s.colour("Ring", strong, false));
        break;
    }
    case ReviewTool::ruler: {
        // Rulers use the width control directly, without the check for the minimal look and
        // without dashes.
        out = {s.colour("Colour", strong, true), new InspectorRow("Line", s.lineWidthControl())};
        const RulerUnits units = mark && mark->rulerUnits ? *mark->rulerUnits
                               : s.entry && s.entry->rulerUnits ? *s.entry->rulerUnits : RulerUnits(RulerUnits::both);
        // The four titles have to keep the order of the RulerUnits values, as the click casts its
        // segment number.
        out.append(new InspectorRow("Show", InspectorText::segmentedRow({"px", "pt", "Both", "None"}, units.index(),
                                                                        [&c](int i) {
                                                                            c.setRulerUnits(RulerUnits(
                                                                                static_cast<RulerUnits::Value>(i)));
                                                                        })));
        break;
    }
    case ReviewTool::picker: {
        // Titles come from the formats themselves, so a new format gets its segment without a
        // change here.
        QStringList titles;
        for (const ColorFormat f : ColorFormat::allCases())
            titles.append(f.title());
        out = {new InspectorRow("Show", InspectorText::segmentedRow(titles, controller.pickerFormat().index(),
                                                                    [&c](int i) {
                                                                        c.setPickerFormat(ColorFormat(
                                                                            static_cast<ColorFormat::Value>(i)));
                                                                    })),
               new InspectorRow("Click", new HintText(QStringLiteral("Click pins a swatch; Ctrl-click copies the value"),
                                                      Theme::secondary()))};
        break;
    }
    // These tools have no style, so the list stays empty. With no default branch, a compiler can
    // warn when a new tool is not handled.
    case ReviewTool::select:
    case ReviewTool::crop: break;
    }
    return out;
}

} // namespace InspectorSection
