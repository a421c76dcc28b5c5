/*
 * Works out what the key legend shows on one display, from the session and the display's frame.
 * The OverlayLegend functions keep nothing between calls: model picks the entries and the fade,
 * measures the bar, then fits the hint around it, so the bar must be placed before the hint. It
 * takes the bar's top as given; targetTop tells where the bar rests, and LegendSlide gives the
 * tops in between when that place changes. The running slide is the one thing remembered from call
 * to call.
 */
#include "capture/overlaylegend.h"

#include "capture/overlaysession.h"
#include "capture/overlaytext.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

// Holding one of these keeps the bar at full strength over a selection, so the lit destination
// stays readable.
constexpr Qt::KeyboardModifiers heldKeys =
    Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

// The two rectangles share some area (touching edges do not count).
bool overlaps(const Rect &a, const Rect &b)
{
    return a.minX() < b.maxX() && b.minX() < a.maxX() && a.minY() < b.maxY() && b.minY() < a.maxY();
}

// Room between the hint box and the display's sides when a hint is cut.
constexpr double hintSideRoom = 16;

// What a hint box adds to its text: hintRect and the room for cutting in model both use inset +
// 12, and must agree or a cut hint no longer fits.
struct HintMetrics
{
    double height;
    double inset;
    OverlayFont font;
};

HintMetrics hintMetrics(bool isNotice)
{
    return isNotice ? HintMetrics{28, 32, OverlayFont::notice} : HintMetrics{26, 12, OverlayFont::hint};
}

} // namespace

bool LegendModel::takesPress(Point p) const
{
    // A faded bar fails the first test, so a press over it, or over its hint, can start a
    // selection underneath.
    return isFullyShown() && (bar.contains(p) || (hintBox && hintBox->contains(p)));
}

Rect LegendModel::box() const
{
    Rect r = bar;
    if (hintBox)
        r = r.united(*hintBox);
    // Negative insets grow the box by 36 on every side; the shift then leaves 26 above and 46
    // below. A bar from 44 to 88 without a hint gives 18 to 134.
    return r.insetBy(-36, -36).offsetBy(0, 10);
}

namespace OverlayLegend {

bool showsLegend(const OverlaySession &s, const DisplayInfo &view)
{
    // The pressed display wins even when the drag takes the pointer onto another one, so the
    // legend stays put until the press ends.
    if (s.pressDisplay)
        return *s.pressDisplay == view.id;
    return view.frame.contains(s.pointer);
}

// The two keys are bits, so both together give 3; Shift and Alt do not count. The hint's wording
// and the lit entries both hang on this number.
int destinationCode(Qt::KeyboardModifiers m)
{
    // Ctrl is the review key, Super the copy key.
    return (m.testFlag(Qt::ControlModifier) ? 2 : 0) | (m.testFlag(Qt::MetaModifier) ? 1 : 0);
}

double targetTop(const OverlaySession &s, double boundsHeight)
{
    // On a display 1080 high the lower place is 1080 - 28 - 44 = 1008.
    return s.legendAtTop ? topInset : boundsHeight - bottomInset - barHeight;
}

QString adjustKeyCap(const AdjustKey &k)
{
    switch (k.kind) {
    case AdjustKey::Kind::option:
    case AdjustKey::Kind::function: // X clients never see fn; it acts as Alt
        return QStringLiteral("Alt");
    case AdjustKey::Kind::key:
        return k.label;
    }
    return {};
}

std::optional<QString> ratioHint(const OverlaySession &s)
{
    // The index is checked against the list before at(), which requires a valid one.
    if (!s.ratio || s.ratio->index < 0 || s.ratio->index >= s.options.ratios.size())
        return std::nullopt;
    const AspectRatio r = s.options.ratios.at(s.ratio->index);
    const AspectRatio turned{r.height, r.width};
    // A square ratio reads the same turned, so the text then offers only 0. Otherwise the digit
    // named is the index plus one: index 1 gives "Press 2 again".
    const QString shown = s.ratio->turned ? turned.label() : r.label();
    const QString other = s.ratio->turned ? r.label() : turned.label();
    QString text = QStringLiteral("Ratio %1: handles and arrows keep it.").arg(shown);
    if (shown == other)
        text += QStringLiteral(" Press");
    else
        text += QStringLiteral(" Press %1 again for %2,").arg(s.ratio->index + 1).arg(other);
    return text + QStringLiteral(" 0 for any shape.");
}

std::optional<OverlayHint> hint(const OverlaySession &s, std::uint32_t display)
{
    // The first match returns, so the order of these tests is the priority: a failure hides every
    // other hint for as long as it is set.
    if (s.failure)
        return OverlayHint{*s.failure, true};
    if (s.notice) {
        switch (s.notice->kind) {
        case OverlayNotice::Kind::message:
            return OverlayHint{s.notice->text, true};
        case OverlayNotice::Kind::noAreaYet:
            return OverlayHint{QStringLiteral("No area to repeat yet. Draw one first."), true};
        case OverlayNotice::Kind::displayGone:
            return OverlayHint{
                QStringLiteral("The last area's display isn't connected, so it's on this one at the same size."), true};
        case OverlayNotice::Kind::movedInside:
            return OverlayHint{QStringLiteral("The last area didn't fit, so it moved inside at the same size. "
                                              "R again clips it instead."),
                               true};
        }
    }
    if (s.unfrozen.contains(display))
        return OverlayHint{
            QStringLiteral("This display could not be frozen; it is captured as it is when you confirm."), true};
    // Code 0 has no case and goes on to the mode's hints; a held Super or Ctrl hides those.
    switch (destinationCode(s.modifiers)) {
    case 1:
        return OverlayHint{
            QStringLiteral("Quick shot: copied at once, tray stays closed. Add Ctrl to mark it up first."), false};
    case 2:
        return OverlayHint{QStringLiteral("Added to the tray and opened in review."), false};
    case 3:
        return OverlayHint{QStringLiteral("Quick shot, opened in review. Ctrl+↩ copies it and takes you back."),
                           false};
    default:
        break;
    }
    if (s.mode == CaptureMode::area) {
        if (s.isAdjustingArea() && !s.showsSameAreaHint)
            if (auto r = ratioHint(s))
                return OverlayHint{*r, false};
        if (s.isAdjustingArea())
            return OverlayHint{s.showsSameAreaHint
                                   ? QStringLiteral("Same area as last time. Adjust it, or press ↩ to capture.")
                                   : QStringLiteral("Adjust: drag a handle or the inside, or use the arrows. "
                                                    "↩ captures; Super and Ctrl work as usual."),
                               false};
        // Once adjusting is set during a drag, the help stays even if the key comes up before the
        // mouse button.
        if (s.adjustKeyHeld || (s.adjusting && s.anchor))
            return OverlayHint{adjustKeyCap(s.options.adjustKey)
                                   + QStringLiteral(" Adjust: after you release the mouse the selection stays, "
                                                    "to resize or move; ↩ captures."),
                               false};
    }
    if (s.forceNewBatch)
        return OverlayHint{QStringLiteral("This capture starts a new batch. Press N again to undo."), false};
    if (s.staleBatchHint)
        return OverlayHint{*s.staleBatchHint, false};
    return std::nullopt;
}

double chipWidth(const QString &key, double minimum)
{
    // With a minimum of 20, a key text 8.3 wide gives 19 and is raised to 20; one 14.2 wide gives
    // 25.
    return std::max(std::ceil(OverlayText::width(key, OverlayFont::keyCap) + 10), minimum);
}

double entryWidth(const LegendEntry &e)
{
    return chipWidth(e.key, 20) + 8 + 8 + OverlayText::width(e.label, OverlayFont::entryLabel) + 12;
}

double entriesWidth(const QList<LegendEntry> &entries)
{
    double w = 0;
    for (const LegendEntry &e : entries)
        w += entryWidth(e);
    return w;
}

double iconWidth(ModeIcon icon)
{
    // The screen icon is 14 wider than the others; legendWidth has the same difference in its 48
    // and 34, so change them together.
    return icon == ModeIcon::screen ? 30 : 16;
}

double legendWidth(ModeIcon icon, const QString &mode, const QList<LegendEntry> &destinations,
                   const QList<LegendEntry> &extras)
{
    // The last terms are gaps that grow with the entries: area mode has 3 + 3, so 2 * 8 + 6 = 22.
    return OverlayText::width(mode, OverlayFont::modeName) + (icon == ModeIcon::screen ? 48 : 34) + 10 + 6 + 18
           + entriesWidth(destinations) + entriesWidth(extras)
           + 2 * double(destinations.size() + extras.size() + 2) + 6;
}

Rect hintRect(const QString &text, bool isNotice, const Rect &bar, bool legendAtTop, double boundsWidth)
{
    const HintMetrics m = hintMetrics(isNotice);
    const double width = OverlayText::width(text, m.font) + m.inset + 12;
    const double x = roundHalfAway((boundsWidth - width) / 2);
    // The distance is taken from the bar as passed in, so the hint travels with a sliding bar.
    // With the bar at 1008, a plain hint starts at 1008 - 8 - 26 = 974.
    const double y = legendAtTop ? bar.maxY() + 8 : bar.minY() - 8 - m.height;
    return Rect(x, y, width, m.height);
}

LegendModel model(const OverlaySession &s, const DisplayInfo &view, double barTop)
{
    const int d = destinationCode(s.modifiers);
    LegendModel m;
    QString first = QStringLiteral("Add to tray");
    if (s.forceNewBatch)
        first = QStringLiteral("Add to new batch");
    else if (s.batchName)
        first = QStringLiteral("Add to ") + *s.batchName;
    // With both keys held, Super and Ctrl are lit and joined; the join is set on Super because
    // Ctrl follows it in the list.
    m.destinations = {
        {QStringLiteral("↩"), first, d == 0, LegendTone::secondary, false},
        {QStringLiteral("Super"), QStringLiteral("Copy"), d == 1 || d == 3, LegendTone::secondary, d == 3},
        {QStringLiteral("Ctrl"), QStringLiteral("Review"), d == 2 || d == 3, LegendTone::secondary, false},
    };

    switch (s.mode) {
    case CaptureMode::area:
        m.icon = ModeIcon::area;
        m.mode = QStringLiteral("Area");
        m.extras.append({QStringLiteral("R"), QStringLiteral("Same area"), false,
                         s.options.lastArea ? LegendTone::secondary : LegendTone::tertiary, false});
        break;
    case CaptureMode::window:
        m.icon = ModeIcon::window;
        m.mode = QStringLiteral("Window");
        // The label names what Alt changes, the opposite of the stored option.
        m.extras.append({QStringLiteral("Alt"),
                         s.options.includeWindowShadow ? QStringLiteral("No shadow") : QStringLiteral("With shadow"),
                         s.modifiers.testFlag(Qt::AltModifier), LegendTone::secondary, false});
        m.extras.append({QStringLiteral("tab"), QStringLiteral("Next window"), false, LegendTone::secondary, false});
        break;
    case CaptureMode::screen:
        m.icon = ModeIcon::screen;
        m.mode = QStringLiteral("Full screen");
        break;
    }
    m.extras.append({QStringLiteral("P"), s.includePointer ? QStringLiteral("Pointer: on") : QStringLiteral("Pointer: off"),
                     s.includePointer, LegendTone::secondary, false});
    m.extras.append({QStringLiteral("esc"), QStringLiteral("Cancel"), false, LegendTone::tertiary, false});

    const double boundsWidth = view.frame.width();
    // Measured only after the last entry is appended, since each one widens the bar.
    const double w = legendWidth(m.icon, m.mode, m.destinations, m.extras);
    m.bar = Rect(roundHalfAway((boundsWidth - w) / 2), barTop, w, barHeight);

    if (s.selection) {
        // The selection is global and may have been drawn up or leftwards: it is normalised, then
        // moved into view points. On a display starting at x 1920, 2000 becomes 80.
        const Rect sel = s.selection->standardized().offsetBy(-view.frame.minX(), -view.frame.minY());
        if (overlaps(sel, m.bar) && !(s.modifiers & heldKeys))
            m.alpha = fadedAlpha;
    }

    if (const auto h = hint(s, view.id)) {
        m.hint = h->text;
        m.isNotice = h->isNotice;
        const HintMetrics hm = hintMetrics(h->isNotice);
        // The text's share of the width after side room and padding: a notice on a display 800
        // wide gets 800 - 32 - 32 - 12 = 724. The box is then measured from the cut line, while
        // hint keeps the whole text.
        const double room = std::max(0.0, boundsWidth - 2 * hintSideRoom - hm.inset - 12);
        m.hintLine = OverlayText::elided(h->text, hm.font, room);
        m.hintBox = hintRect(m.hintLine, h->isNotice, m.bar, s.legendAtTop, boundsWidth);
    }
    return m;
}

} // namespace OverlayLegend

double LegendSlide::eased(const Run &r, Instant now)
{
    const double elapsed = std::chrono::duration<double>(now - r.start).count();
    const double t = std::clamp(elapsed / OverlayLegend::slideSeconds, 0.0, 1.0);
    // Cubic ease-out: halfway through the time, 1 - 0.5³ = 0.875 of the way is done.
    return 1 - std::pow(1 - t, 3);
}

double LegendSlide::top(std::optional<double> drawnTop, double target, Instant now, bool mayAnimate)
{
    // drawnTop and mayAnimate matter only for starting a slide; one already running goes on
    // without them.
    if (!m_run) {
        if (!drawnTop || *drawnTop == target || !mayAnimate)
            return target;
        m_run = Run{*drawnTop, target, now};
    } else if (m_run->to != target) {
        // A target that changes midway starts a fresh full-length run from where the bar is now,
        // so it does not jump. From 1008 to 44, after 0.1 s, that is 164.5, rounded to 165. The
        // old run must be read before it is replaced.
        const double e = eased(*m_run, now);
        m_run = Run{roundHalfAway(m_run->from + (m_run->to - m_run->from) * e), target, now};
    }
    // Dropping the finished run makes isRunning false, which tells the caller that no more frames
    // are needed.
    if (std::chrono::duration<double>(now - m_run->start).count() >= OverlayLegend::slideSeconds) {
        m_run.reset();
        return target;
    }
    return roundHalfAway(m_run->from + (m_run->to - m_run->from) * eased(*m_run, now));
}
