/*
 * Draws a row of colour buttons and opens a picker below it, both kept in step with the
 * controller. Swatches are not altered in place: a new selection, changed tool settings or a
 * picker opening or closing discards the buttons and builds fresh ones from m_selected, m_palette
 * and the stored custom colours. m_adding says whether a pick is open. The controller's pick is
 * begun, cancelled or completed first, and setAdding then brings the inspector hold, the picker
 * and the swatches into line.
 */
#include "review/inspector/paintrow.h"

#include "app/appmodel.h"
#include "app/appsettings.h"
#include "review/editor/reviewcontroller.h"
#include "review/inspector/inspectormenu.h"
#include "review/inspector/screensampler.h"
#include "review/inspector/wraprow.h"
#include "ui/mainthread.h"
#include "ui/motion.h"
#include "review/inspector/inspectorparts.h"
#include "ui/theme.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>

#include <utility>

namespace {

constexpr int side = 18;
constexpr qreal radius = 5;
// The row counts as full from this many custom colours: one more drops the oldest.
constexpr int fullRow = 6;

// The stroke lies wholly inside the edge that `reach` sets, since the path is pulled in by half
// the pen's width. For an 18-wide square at 4 with reach 2 and width 2, the outer edge runs from 2
// to 24, the path from 3 to 23, and the ink fills 2 to 4, just touching the square.
void ring(QPainter &p, const QRectF &r, qreal reach, qreal corner, qreal width, const QColor &colour)
{
    const QRectF outer = r.adjusted(-reach, -reach, reach, reach);
    const qreal inset = width / 2;
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(colour, width));
    p.drawPath(continuousRoundedRect(outer.adjusted(inset, inset, -inset, -inset), corner - inset));
}

// One colour: 18 × 18, its rings when selected (drawn in the room around it).
class SwatchButton : public QAbstractButton
{
public:
    static constexpr int room = 4;

    SwatchButton(quint32 rgb, const QString &name, bool selected, double opacity, QWidget *parent)
        : QAbstractButton(parent), m_rgb(rgb & 0xFFFFFF), m_opacity(opacity)
    {
        setCheckable(true);
        setChecked(selected);
        setFocusPolicy(Qt::NoFocus);
        setToolTip(name);
        setAccessibleName(name);
        setProperty("drawnOpacity", opacity);
        setFixedSize(side + 2 * room, side + 2 * room);
        setContentsMargins(room, room, room, room);
    }

    std::function<void(const QPoint &)> contextMenu;

protected:
    // A click must not toggle the check: the rings show the paint in use, which only a rebuild
    // with a new selection changes.
    void nextCheckState() override {}
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(m_opacity);
        const QRectF r(room, room, side, side);
        p.fillPath(continuousRoundedRect(r, radius), QColor::fromRgb(m_rgb));
        if (isChecked()) {
            // The two rings abut: the first covers 0 to 2 beyond the square, the second 2 to 3.5,
            // which still fits in the room of 4.
            ring(p, r, 2, 7, 2, Theme::ink());
            ring(p, r, 3.5, 8.5, 1.5, Theme::foreground());
        } else {
            ring(p, r, 0, radius, 0.5, whiteAt(0.25));
        }
    }
    // Only the coloured square takes clicks. The buttons stand edge to edge, so the gap the user
    // sees is made of their rooms.
    bool hitButton(const QPoint &pos) const override { return QRect(room, room, side, side).contains(pos); }
    void contextMenuEvent(QContextMenuEvent *e) override
    {
        if (contextMenu)
            contextMenu(e->globalPos());
    }

private:
    quint32 m_rgb;
    double m_opacity;
};

// As large as a swatch with its room, so it lines up in the same row. It only shows the open state
// it is told; the row decides that state.
class AddButton : public QAbstractButton
{
public:
    explicit AddButton(QWidget *parent) : QAbstractButton(parent)
    {
        setFocusPolicy(Qt::NoFocus);
        setToolTip(QStringLiteral("Custom colour"));
        setAccessibleName(QStringLiteral("Custom colour"));
        setFixedSize(side + 2 * SwatchButton::room, side + 2 * SwatchButton::room);
    }
    void setOpen(bool open)
    {
        m_open = open;
        setAccessibleDescription(open ? QStringLiteral("expanded") : QStringLiteral("collapsed"));
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r(SwatchButton::room, SwatchButton::room, side, side);
        if (m_open)
            p.fillPath(continuousRoundedRect(r, radius), whiteAt(0.16));
        ring(p, r, 0, radius, 1, whiteAt(0.25));
        QPen pen(Theme::secondary(), 1.4, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
        pen.setMiterLimit(10);
        p.setPen(pen);
        p.drawPath(PlusGlyph::path(QRectF(r.center() - QPointF(5, 5), QSizeF(10, 10))));
    }
    bool hitButton(const QPoint &pos) const override
    {
        const QRectF r(SwatchButton::room, SwatchButton::room, side, side);
        // Tests the pixel's centre, hence the half, against the rounded shape, so the cut-off
        // corners do not count.
        return continuousRoundedRect(r, radius).contains(QPointF(pos) + QPointF(0.5, 0.5));
    }

private:
    bool m_open = false;
};

} // namespace

namespace PlusGlyph {

QPainterPath path(const QRectF &rect)
{
    // Height is not read: in a frame taller than wide the plus sits towards the top. At width 10
    // each arm runs from 1.5 to 8.5.
    const qreal u = rect.width() / 10;
    QPainterPath path;
    path.moveTo(5 * u, 1.5 * u);
    path.lineTo(5 * u, 8.5 * u);
    path.moveTo(1.5 * u, 5 * u);
    path.lineTo(8.5 * u, 5 * u);
    return path.translated(rect.topLeft());
}

} // namespace PlusGlyph

PaintRow::PaintRow(ReviewController &controller, MarkPaint selected, QList<MarkColor> palette, bool custom,
                   QWidget *parent)
    : QWidget(parent), m_controller(controller), m_selected(selected), m_palette(std::move(palette)), m_custom(custom)
{
    UI_ASSERT_MAIN_THREAD();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    m_swatchBox = new QWidget(this);
    // The swatches' rings reach beyond them; their buttons carry that room,
    // so the 8-point gaps come out of it.
    new WrapRow(8 - 2 * SwatchButton::room, m_swatchBox);
    m_swatchBox->layout()->setContentsMargins(-0, 0, 0, 0);
    column->addWidget(m_swatchBox);
    buildSwatches();

    // The default sampler; setSampler replaces it, and an empty one makes the picker's sample
    // action do nothing.
    m_sampler = [this](QWidget *owner, std::function<void(std::optional<quint32>)> done) {
        ScreenSampler::pick(m_controller.model().platform(), owner, std::move(done));
    };
    connect(&controller.model().settings(), &AppSettings::reviewToolsChanged, this, &PaintRow::buildSwatches);
    // An open pick belongs to the mark it began on, so another selection cancels it.
    connect(&controller, &ReviewController::selectedMarkIDChanged, this, &PaintRow::closePicker);
    connect(&controller, &ReviewController::isPickingColorChanged, this, [this] {
        // The pick ended elsewhere: close without taking anything back.
        if (!m_controller.isPickingColor() && m_adding)
            setAdding(false);
    });
}

PaintRow::~PaintRow()
{
    // Leaving the screen with the picker open takes the live preview back;
    // the row hears nothing of it any more.
    disconnect(&m_controller, nullptr, this, nullptr);
    disconnect(&m_controller.model().settings(), nullptr, this, nullptr);
    // Done here rather than through setAdding, which would start a fade and rebuild swatches in a
    // row that is going away.
    if (std::exchange(m_adding, false)) {
        m_controller.cancelColourPick();
        holdInspector(false, m_controller);
    }
    // Its actions call back into this row: it goes while the row is whole,
    // and so does one still fading out.
    delete m_picker.data();
    delete m_leaving.data();
    m_controller.setTypingHex(false);
}

QList<quint32> PaintRow::customColours() const
{
    return m_custom ? m_controller.model().settings().reviewTools().customColors.value_or(QList<quint32>{})
                    : QList<quint32>{};
}

void PaintRow::buildSwatches()
{
    for (QAbstractButton *b : std::as_const(m_swatches)) {
        // This can run inside a swatch's own click, through closePicker. Deleting the button at
        // once would destroy the sender and the colour its handler has yet to apply, so it is
        // hidden now and deleted later.
        b->hide();
        b->deleteLater();
    }
    m_swatches.clear();
    if (m_addButton) {
        m_addButton->hide();
        m_addButton->deleteLater();
        m_addButton = nullptr;
    }
    QLayout *flow = m_swatchBox->layout();
    for (const MarkColor c : std::as_const(m_palette)) {
        // A custom paint also carries its nearest palette colour, so the hex is tested first;
        // otherwise both swatches would show as selected.
        auto *b = new SwatchButton(c.rgb(), InspectorText::titleCase(c.rawValue()),
                                   !m_selected.hex && m_selected.color == c, 1, m_swatchBox);
        connect(b, &QAbstractButton::clicked, this, [this, c] {
            // Cancelling comes first, so that taking back the live preview cannot undo the colour
            // applied next.
            closePicker();
            m_controller.applyPaint(MarkPaint{c, std::nullopt});
        });
        m_swatches.append(b);
    }
    const QList<quint32> custom = customColours();
    for (qsizetype i = 0; i < custom.size(); ++i) {
        // Cut to 24 bits so that the label, the comparison with the selection and the applied
        // colour agree: 0xFFFF0000 becomes 0xFF0000.
        const quint32 v = custom[i] & 0xFFFFFF;
        // While the picker is open, the oldest colour is dimmed to show that adding will push it
        // out: with five colours none is dimmed, with six the first is.
        const bool dimmed = m_adding && custom.size() >= fullRow && i == 0;
        auto *b = new SwatchButton(v, MarkColor::hexString(v), m_selected.hex == v, dimmed ? 0.4 : 1, m_swatchBox);
        connect(b, &QAbstractButton::clicked, this, [this, v] {
            closePicker();
            m_controller.applyPaint(MarkPaint{MarkColor::nearest(v), v});
        });
        b->contextMenu = [this, v](const QPoint &at) { showRemoveMenu(v, at); };
        m_swatches.append(b);
    }
    for (QAbstractButton *b : std::as_const(m_swatches)) {
        flow->addWidget(b);
        b->show();
    }
    if (m_custom) {
        auto *add = new AddButton(m_swatchBox);
        // The new button knows nothing of the old one's state, so it is taken from m_adding, which
        // setAdding changes before it rebuilds.
        add->setOpen(m_adding);
        connect(add, &QAbstractButton::clicked, this, &PaintRow::toggleAdding);
        flow->addWidget(add);
        add->show();
        m_addButton = add;
    }
    // Another number of swatches can wrap to another number of lines, so the height must be asked
    // for again.
    updateGeometry();
}

void PaintRow::setSelected(const MarkPaint &selected)
{
    // The source is read again on many signals; without this test each would rebuild the whole
    // row.
    if (selected == m_selected)
        return;
    m_selected = selected;
    buildSwatches();
}

void PaintRow::setSelectedSource(std::function<MarkPaint()> source)
{
    m_source = std::move(source);
    if (!m_source)
        return;
    // Reads m_source at the time of the signal, so a replaced source takes effect and an emptied
    // one leaves the selection as it is.
    const auto follow = [this] {
        if (m_source)
            setSelected(m_source());
    };
    for (auto signal : {&ReviewController::annotationsChanged, &ReviewController::selectedMarkIDChanged,
                        &ReviewController::pendingColorChanged, &ReviewController::toolChanged,
                        &ReviewController::previewToolChanged})
        connect(&m_controller, signal, this, follow);
    follow();
}

quint32 PaintRow::initialColour() const { return m_selected.hex ? *m_selected.hex : m_selected.color.rgb(); }

void PaintRow::toggleAdding()
{
    if (m_adding) {
        closePicker();
        return;
    }
    // The pick begins while m_adding is still false, so the handler of isPickingColorChanged
    // cannot take its start for an end.
    m_controller.beginColourPick();
    setAdding(true);
}

void PaintRow::closePicker()
{
    if (!m_adding)
        return;
    // If the cancel signals the end of the pick, the constructor's handler has already closed the
    // picker, and the setAdding below returns at once.
    m_controller.cancelColourPick();
    setAdding(false);
}

void PaintRow::setAdding(bool adding)
{
    if (adding == m_adding)
        return;
    // Set before anything else, so that a nested call with the same value returns early and
    // buildSwatches sees the new state.
    m_adding = adding;
    holdInspector(adding, m_controller);
    if (!adding) {
        // The picker passes to m_leaving for its fade, and m_picker is emptied so that picker()
        // answers none from now on.
        if (m_picker)
            leave(m_picker);
        m_picker = nullptr;
        m_controller.setTypingHex(false);
        buildSwatches();
        return;
    }
    ColourPicker::Actions actions;
    actions.preview = [this](quint32 v) { m_controller.previewColour(v); };
    actions.typing = [this](bool typing) { m_controller.setTypingHex(typing); };
    // Closes with setAdding, not closePicker: the colour is being kept, and a cancel would end the
    // pick by taking it back.
    actions.add = [this](quint32 v) {
        m_controller.addCustomColour(v);
        setAdding(false);
    };
    actions.cancel = [this] { closePicker(); };
    actions.sample = [this](std::function<void(std::optional<quint32>)> done) {
        if (m_sampler)
            m_sampler(this, std::move(done));
    };
    auto *picker = new ColourPicker(initialColour(), std::move(actions), this);
    m_picker = picker;
    static_cast<QVBoxLayout *>(layout())->addWidget(picker);
    buildSwatches();

    picker->show();
    slide(picker, true);
}

void PaintRow::slide(ColourPicker *picker, bool in)
{
    // In from the top with a fade, or out the same way; at once where motion
    // is not allowed. The picker fades by painting itself so: the inspector
    // is already drawn through an effect, and effects do not nest.
    picker->setFade(in ? 0 : 1);
    auto *motion = new MotionAnimation(picker);
    motion->setCurve(MotionCurve(Spring{0.15, 0.85}));
    motion->setStartValue(in ? 0.0 : 1.0);
    motion->setEndValue(in ? 1.0 : 0.0);
    // The picker is the context of both connections, so deleting it in mid-fade also ends these
    // callbacks.
    connect(motion, &QVariantAnimation::valueChanged, picker, [picker](const QVariant &value) {
        const double t = value.toDouble();
        picker->setFade(std::clamp(t, 0.0, 1.0));
        // The offset runs from -8 to 0: at t = 0.5 the top margin is -4. Unlike the fade it is not
        // clamped, so a curve that passes 1 carries the picker slightly beyond its place.
        picker->setContentsMargins(0, int(std::round((t - 1) * 8)), 0, 0);
    });
    connect(motion, &QAbstractAnimation::finished, picker, [picker, in] {
        if (in) {
            picker->setFade(1);
            picker->setContentsMargins(0, 0, 0, 0);
        } else {
            picker->hide();
            picker->deleteLater();
        }
    });
    motion->run(QAbstractAnimation::DeleteWhenStopped);
}

void PaintRow::leave(ColourPicker *picker)
{
    // It answers nothing more while it fades: the pick is over.
    picker->setEnabled(false);
    delete m_leaving.data(); // one closed a moment ago
    // A guarded pointer: it empties itself when the slide's end deletes the picker.
    m_leaving = picker;
    slide(picker, false);
}

void PaintRow::removeCustomColour(quint32 rgb)
{
    AppSettings &settings = m_controller.model().settings();
    ReviewToolMemory memory = settings.reviewTools();
    memory.removeCustomColour(rgb);
    // Nothing is redrawn here; the row follows through its connection to reviewToolsChanged.
    settings.setReviewTools(memory);
}

void PaintRow::showRemoveMenu(quint32 rgb, const QPoint &global)
{
    if (m_menu)
        m_menu->close();
    // Owned by the row, not by the swatch, so a rebuild while the menu is open does not take the
    // menu with it.
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(QStringLiteral("Remove"), this, [this, rgb] { removeCustomColour(rgb); });
    m_menu = menu;
    menu->popup(global);
}

QSize PaintRow::sizeHint() const { return {188, heightForWidth(188)}; }

int PaintRow::heightForWidth(int width) const { return layout()->totalHeightForWidth(width); }
