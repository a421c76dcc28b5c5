#pragma once

#include "capture/displayinfo.h"
#include "model/adjustkey.h"
#include "model/geometry.h"
#include "platform/clock.h"

#include <QList>
#include <QString>
#include <Qt>

#include <cstdint>
#include <optional>

struct OverlaySession;

// The capture mode's icon at the legend bar's left.
enum class ModeIcon { area, window, screen };

// Colour of an entry's label when it is not lit.
enum class LegendTone { secondary, tertiary };

// One key of the legend: its chip and what it does.
struct LegendEntry
{
    QString key; // the key cap as shown ("↩", "Ctrl", "esc")
    QString label;
    bool active = false; // drawn lit
    LegendTone labelColor = LegendTone::secondary;
    bool joinedWithNext = false; // the lit background runs on into the next entry

    friend bool operator==(const LegendEntry &, const LegendEntry &) = default;
};

// The hint line under or over the bar.
struct OverlayHint
{
    QString text;
    bool isNotice = false; // drawn with the warning frame and icon

    friend bool operator==(const OverlayHint &, const OverlayHint &) = default;
};

// What the key legend shows on one display, computed from the session. All
// geometry in the view's points (origin at its display's top-left, y down).
struct LegendModel
{
    ModeIcon icon = ModeIcon::area;
    QString mode; // "Area", "Window" or "Full screen"
    QList<LegendEntry> destinations;
    QList<LegendEntry> extras;
    double alpha = 1; // 1, or faded while the selection covers the bar
    Rect bar; // always `OverlayLegend::barHeight` high
    std::optional<QString> hint; // the whole hint text
    bool isNotice = false; // only with a hint
    // The hint's box and the text drawn in it: cut to fit the display's width.
    std::optional<Rect> hintBox;
    QString hintLine;

    friend bool operator==(const LegendModel &, const LegendModel &) = default;

    // The bar is drawn at full strength (a faded bar lets presses through).
    [[nodiscard]] bool isFullyShown() const { return alpha == 1; }
    // A press at `p` (view points) lands on the bar or its hint box while
    // the bar is fully shown: such a press starts nothing.
    [[nodiscard]] bool takesPress(Point p) const;
    // The area the legend may paint: bar and hint with room for the shadow.
    [[nodiscard]] Rect box() const;
};

namespace OverlayLegend {

inline constexpr double barHeight = 44;
inline constexpr double topInset = 44; // the bar's top edge when at the top
inline constexpr double bottomInset = 28; // the bar's bottom edge above the display's bottom
inline constexpr double fadedAlpha = 0.4;
inline constexpr double slideSeconds = 0.2;

// The legend stands on the display under the pointer, or on the pressed
// display while a press is held.
[[nodiscard]] bool showsLegend(const OverlaySession &s, const DisplayInfo &view);
// 0 add to the tray, 1 copy (Super), 2 review (Ctrl), 3 both.
[[nodiscard]] int destinationCode(Qt::KeyboardModifiers m);
// Where the bar's top edge rests on a display `boundsHeight` high.
[[nodiscard]] double targetTop(const OverlaySession &s, double boundsHeight);
// The hint line by priority: failure, notice, unfrozen display, destination,
// adjust help, new batch, idle batch.
[[nodiscard]] std::optional<OverlayHint> hint(const OverlaySession &s, std::uint32_t display);
// How the chosen aspect ratio behaves; none without a valid ratio.
[[nodiscard]] std::optional<QString> ratioHint(const OverlaySession &s);
// The adjust key's cap: "Alt" (also for a stored fn), or a custom key's label.
[[nodiscard]] QString adjustKeyCap(const AdjustKey &k);
// The legend of the view over `view` with its bar's top edge at `barTop`.
[[nodiscard]] LegendModel model(const OverlaySession &s, const DisplayInfo &view, double barTop);

// Widths: a key's chip (at least `minimum`), an entry, the whole bar.
[[nodiscard]] double chipWidth(const QString &key, double minimum);
[[nodiscard]] double entryWidth(const LegendEntry &e);
[[nodiscard]] double entriesWidth(const QList<LegendEntry> &entries);
[[nodiscard]] double iconWidth(ModeIcon icon);
[[nodiscard]] double legendWidth(ModeIcon icon, const QString &mode, const QList<LegendEntry> &destinations,
                                 const QList<LegendEntry> &extras);
// The hint's box between the bar and the display's middle; `text` is the
// drawn (possibly cut) text.
[[nodiscard]] Rect hintRect(const QString &text, bool isNotice, const Rect &bar, bool legendAtTop,
                            double boundsWidth);

} // namespace OverlayLegend

// The bar's slide between top and bottom: 0.2 s, easing out. Time comes from
// the platform clock; the caller redraws on every frame while it runs.
class LegendSlide
{
public:
    struct Run
    {
        double from = 0;
        double to = 0;
        Instant start;
        friend bool operator==(const Run &, const Run &) = default;
    };

    // The bar's top now. `drawnTop` is the top drawn last (none: nothing
    // drawn yet); a slide starts when it differs from `target` and
    // `mayAnimate` holds (animations on, Reduce Motion off, window visible).
    [[nodiscard]] double top(std::optional<double> drawnTop, double target, Instant now, bool mayAnimate);
    [[nodiscard]] bool isRunning() const { return m_run.has_value(); }
    [[nodiscard]] const std::optional<Run> &run() const { return m_run; }
    void stop() { m_run.reset(); }

private:
    [[nodiscard]] static double eased(const Run &r, Instant now);
    std::optional<Run> m_run;
};
