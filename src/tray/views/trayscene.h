#pragma once

#include "platform/clock.h"
#include "tray/views/spotreporter.h"
#include "tray/views/trayelement.h"

#include <QHash>
#include <QImage>
#include <QPointer>
#include <QSet>
#include <QTransform>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class QVariantAnimation;
class TrayController;

// The painted surface of a tray view. It holds the tree of elements its
// builder makes for its size, rebuilt at most once per turn of the event loop
// after the controller, the model or the settings change. Its coordinates are
// the tray's own space (top-left origin, y down), in which elements lay out
// and report their hit spots. Changes of frames move, and elements coming or
// going fade, with Motion::tray() while motion is allowed; otherwise at once.
// Main thread only.
class TrayScene : public QWidget
{
    Q_OBJECT
public:
    using Builder = std::function<TrayElement(QSizeF size)>;
    enum class ScrollAlign { centre, top };

    explicit TrayScene(TrayController &controller, QWidget *parent = nullptr);
    ~TrayScene() override;

    void setBuilder(Builder builder);
    [[nodiscard]] TrayController &controller() const;

    // Lays out now, without waiting for the next turn.
    void layoutNow();
    // Called by the window before it paints (an expose or an update): the
    // thumbnails finished by now, and the pass that draws them, come first.
    void beforePaint();
    [[nodiscard]] const TrayElement &root() const { return m_root; }
    // The element of a key in the current tree; null when there is none.
    [[nodiscard]] const TrayElement *element(const QString &key) const;
    // Where an element is drawn now: its frame on the way through an
    // animation, moved by the scrolling around it.
    [[nodiscard]] std::optional<QRectF> shownFrame(const QString &key) const;
    // The topmost element taking input at a point; null over nothing.
    [[nodiscard]] const TrayElement *elementAt(QPointF p) const;
    [[nodiscard]] std::optional<QString> hoveredKey() const { return m_hovered; }

    // Scrolling, by the scroller's key. Offsets run from 0 (the top or
    // leading edge) to the content's overhang, clamped, without bounce.
    [[nodiscard]] qreal scrollOffset(const QString &scroller) const;
    void setScrollOffset(const QString &scroller, qreal offset);
    // Brings an element into its scroller's view; eased over 0.15 s when
    // `animated` and motion is allowed.
    void scrollTo(const QString &key, ScrollAlign align, bool animated);
    // Moves a scroller to an offset (clamped), eased as scrollTo is.
    void scrollToOffset(const QString &scroller, qreal offset, bool animated);
    [[nodiscard]] bool isScrollBarShown(const QString &scroller) const;
    static constexpr Duration scrollBarLinger = std::chrono::seconds(1);

    // How an element that scales in is drawn while `appearance` (0..1) of it
    // has come in, at `shown`: the identity for the others and once it is in.
    [[nodiscard]] static QTransform insertTransform(const TrayElement &e, const QRectF &shown, qreal appearance);

    // The opacity an element is drawn at now: its own and its parents',
    // through any fade in or out; 0 for a key drawn nowhere.
    [[nodiscard]] qreal shownOpacity(const QString &key) const;

    // A switch of content: what leaves fades out (easing in) over 0.1 s, then
    // what comes fades in (easing out) over 0.16 s; nothing moves.
    struct CrossFade
    {
        static constexpr int outMs = 100;
        static constexpr int delayMs = 100;
        static constexpr int inMs = 160;
        static constexpr int totalMs = delayMs + inMs;
        // The opacities `ms` into the switch.
        [[nodiscard]] static qreal leaving(qreal ms);
        [[nodiscard]] static qreal coming(qreal ms);
    };

    // The keys of the elements exposed to accessibility, in order.
    [[nodiscard]] QStringList accessibleKeys() const;

    // The keyboard modifiers of the last mouse press or release, which a
    // tile's click reads.
    [[nodiscard]] Qt::KeyboardModifiers clickModifiers() const { return m_clickModifiers; }

    // The capture's thumbnail drawn into `frame` (covering it when `fills`)
    // at this scene's device size; a null image while it is being made.
    // Only for builders: what a layout pass asks for is what the scene draws.
    [[nodiscard]] QImage thumbnail(const QUuid &capture, const QRectF &frame, bool fills);

    // A real widget that lives as long as the layout passes ask for it by
    // its key: made on the first ask, deleted after a pass that did not ask.
    QWidget *keepWidget(const QString &key, const std::function<QWidget *()> &make);

Q_SIGNALS:
    // A batch header was tapped, on its title (onName) or elsewhere in its row.
    void headerTapped(const QUuid &batch, bool onName);
    // The pointer came over a small thumbnail (its frame in the tray space)
    // or left it (no frame).
    void thumbHovered(const QUuid &capture, const std::optional<QRectF> &frame);
    // A scroller's offset changed.
    void scrolledTo(const QString &scroller, qreal offset);

protected:
    // Whether the layout pass now starting moves and fades its changes
    // (while motion is allowed); every pass does unless a view says not.
    [[nodiscard]] virtual bool animatesLayout() { return true; }
    // Whether the layout pass now starting switches to other content: it
    // cross-fades (CrossFade) instead, while motion is allowed. An element
    // counts as staying only where its key and its parent's key both stay.
    [[nodiscard]] virtual bool switchesContent() { return false; }

public Q_SLOTS:
    // Asks for one layout pass on the next turn of the event loop.
    virtual void scheduleLayout();
    // The same, for thumbnails that arrived: when nothing else asked for the
    // pass and it moves nothing, only their frames are painted again.
    void thumbnailsArrived();

protected:
    bool event(QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void leaveEvent(QEvent *e) override;
    void wheelEvent(QWheelEvent *e) override;

private:
    struct Scroll
    {
        qreal offset = 0;
        qreal overhang = 0; // how far the content reaches past the viewport
        QRectF viewport; // its frame in the tray space (scrolled by any around it)
        Qt::Orientation axis = Qt::Vertical;
        bool indicator = false;
        bool barShown = false;
        Delay barTimer;
        QPointer<QVariantAnimation> animation;
    };
    // How an element stands in the tree: the scrolling around it.
    struct Context
    {
        QPointF shift; // the scroll displacement of everything inside
        std::optional<QRectF> clip; // the nearest scroller's visible viewport
    };
    // What left, painted fading out where it stood (cut to the scroller it
    // was in); no input, no spots.
    struct Ghost
    {
        TrayElement element;
        std::optional<QRectF> clip;
    };

    // A thumbnail a layout pass asked for: where, and which picture it got.
    struct ThumbnailAsk
    {
        QUuid capture;
        QRectF frame;
        qint64 image = 0; // its cache key; 0 for none
    };
    void askForPass();
    void layoutPass(bool onlyThumbnailsChanged);
    // Same keys, frames, opacities and scrollers, in the same order.
    [[nodiscard]] static bool sameFrames(const TrayElement &a, const TrayElement &b);
    [[nodiscard]] std::optional<QRegion> changedThumbnails(const std::vector<ThumbnailAsk> &before) const;
    void observe(QObject *object);
    void placeScrolls(const TrayElement &e, const Context &c);
    void publishSpots();
    void collectSpots(const TrayElement &e, const Context &c, QList<SpotReporter::Entry> &out) const;
    void placeWidgets();
    void placeWidgets(const TrayElement &e, const Context &c, QSet<QWidget *> &placed);
    void startTransition(const TrayElement &old, const TrayElement &now);
    void startCrossFade(const TrayElement &old, const TrayElement &now);
    // A pass during a switch (the panel placed again for the new content):
    // the switch goes on, and what is new now comes in with it.
    void continueCrossFade(const TrayElement &old, const TrayElement &now);
    void endTransition();
    // Keeps what leaves, noting where it and its children are shown now.
    [[nodiscard]] Ghost ghostOf(const TrayElement &e, const Context &c);
    void paintGhost(QPainter &p, const TrayElement &e, std::optional<QRectF> clip, qreal opacity) const;
    [[nodiscard]] qreal leavingOpacity() const;
    void paintLayer(QPainter &p, const TrayElement &e, const Context &c, const QRectF &shown, qreal opacity) const;
    [[nodiscard]] QRectF animatedFrame(const QString &key, const QRectF &final) const;
    [[nodiscard]] qreal appearance(const QString &key) const; // 0..1 while fading in
    [[nodiscard]] Context inside(const TrayElement &scroller, const Context &outer) const;
    void paintElement(QPainter &p, const TrayElement &e, const Context &c, qreal opacity,
                      bool throughLayer = true) const;
    const TrayElement *hit(const TrayElement &e, const Context &c, QPointF p) const;
    [[nodiscard]] std::optional<Context> contextOf(const QString &key) const;
    [[nodiscard]] const TrayElement *scrollerAt(QPointF p) const;
    void scrolled(const QString &scroller);
    void updateHover(QPointF p);
    void setHovered(std::optional<QString> key);
    void tellShown();

    QPointer<TrayController> m_controller;
    Builder m_builder;
    TrayElement m_root;
    SpotReporter m_spots;
    bool m_layoutPending = false;
    bool m_onlyThumbnailsChanged = false; // what the pending pass is for
    std::vector<ThumbnailAsk> m_thumbnailsAsked; // by the last pass, in order

    // The transition of the last layout pass.
    QPointer<QVariantAnimation> m_transition;
    qreal m_progress = 1;
    QHash<QString, QRectF> m_from; // shown frames when the pass began
    QSet<QString> m_entering;
    std::vector<Ghost> m_leaving;
    QHash<QString, QRectF> m_leavingFrames;
    // A cross-fade runs: m_fadeMs into it.
    bool m_crossFade = false;
    qreal m_fadeMs = 0;

    std::map<QString, Scroll> m_scrolls;
    std::optional<QString> m_hovered;
    std::optional<QString> m_pressed;
    bool m_pressInside = false;
    bool m_afterDoubleClick = false;
    QSet<QWidget *> m_widgets;
    Qt::KeyboardModifiers m_clickModifiers;
    QHash<QString, QPointer<QWidget>> m_kept;
    QSet<QString> m_keptAsked;
    QSet<QString> m_shownKeys;
};
