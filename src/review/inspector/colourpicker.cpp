/*
 * Draws and drives a colour picker: a saturation and brightness square, a hue bar, a hex field, a
 * screen sampler and an add button. ColourPicker holds one hue, saturation and brightness triple;
 * the square and the bar paint from it and send pointer, key and assistive steps back through its
 * setters. A setter writes the hex text, and the text's change signal loads the parsed colour back
 * into the triple. The first show loads the initial colour and focuses the field. Results leave
 * through callbacks, each of which may be empty.
 */
#include "review/inspector/colourpicker.h"

#include "model/marklook.h"
#include "review/inspector/colourmath.h"
#include "review/inspector/inspectorparts.h"
#include "ui/adjustableaccessible.h"
#include "ui/theme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPointer>
#include <QVBoxLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

QColor fromRGB(quint32 rgb) { return QColor::fromRgb(rgb & 0xFFFFFF); }

QColor pureHue(double degrees) { return fromRGB(rgbFromHSB(degrees, 1, 1)); }

// A filled circle of d − 4, a white ring of 2 and a dark hairline of 0.5.
void paintKnob(QPainter &p, QPointF centre, qreal d, const QColor &fill)
{
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawEllipse(centre, (d - 4) / 2, (d - 4) / 2);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::white, 2));
    // A pen is centred on its outline, so the ring of 2 at radius d / 2 - 1 ends at d / 2. For d =
    // 12 the fill reaches radius 4 and the ring covers 4 to 6.
    p.drawEllipse(centre, d / 2 - 1, d / 2 - 1);
    QColor dark(Qt::black);
    dark.setAlphaF(0.35f);
    p.setPen(QPen(dark, 0.5));
    p.drawEllipse(centre, d / 2 - 0.25, d / 2 - 0.25);
}

void paintInnerBorder(QPainter &p, const QRectF &r, qreal radius, const QColor &colour, qreal width)
{
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(colour, width));
    // Half of a stroke falls outside its path. Moving the path in by that half keeps the whole
    // border within r, and the radius shrinks with it so that the corners stay parallel.
    const qreal inset = width / 2;
    p.drawPath(continuousRoundedRect(r.adjusted(inset, inset, -inset, -inset), std::max<qreal>(0, radius - inset)));
}

// The square and the bar: drawn from the picker's state, pointer and keys
// reported back to it. Assistive technology reads each as one value and
// steps it (brightness by 0.05, the hue by 10 degrees).
class PickerPart : public QWidget, public AccessibleAdjustable
{
public:
    PickerPart(ColourPicker &picker, ColourPicker::Part part, QWidget *parent)
        : QWidget(parent), m_picker(picker), m_part(part)
    {
        AdjustableAccessible::install();
        setFocusPolicy(Qt::StrongFocus);
        setAccessibleName(part == ColourPicker::Part::square ? QStringLiteral("Saturation and brightness")
                                                             : QStringLiteral("Hue"));
        setFixedSize(ColourPicker::contentWidth,
                     part == ColourPicker::Part::square ? ColourPicker::squareHeight : ColourPicker::hueHeight);
    }

    [[nodiscard]] QString adjustableText() const override
    {
        return m_part == ColourPicker::Part::square ? m_picker.squareValue() : m_picker.hueValue();
    }
    [[nodiscard]] Range adjustableRange() const override
    {
        // The steps 0.05 and 10 repeat those in ColourPicker::adjust, so both places change
        // together. The square steps its brightness alone; the saturation appears only in the
        // spoken text.
        if (m_part == ColourPicker::Part::square)
            return {m_picker.brightness(), 0, 1, 0.05};
        return {m_picker.hue(), 0, 360, 10};
    }
    void adjustBy(int direction) override { m_picker.adjust(m_part, direction); }

    // The arrow keys this part steps with: all four in the square, ← and →
    // in the bar; Shift takes larger steps.
    [[nodiscard]] bool steps(const QKeyEvent &e) const
    {
        // Keys of the number pad carry KeypadModifier, and so do the ordinary arrow keys on macOS,
        // so it must not count as a modifier here. Ctrl, Alt or Meta leaves the key to others.
        const Qt::KeyboardModifiers mods = e.modifiers() & ~Qt::KeypadModifier;
        if (mods != Qt::NoModifier && mods != Qt::ShiftModifier)
            return false;
        switch (e.key()) {
        case Qt::Key_Left:
        case Qt::Key_Right: return true;
        case Qt::Key_Up:
        case Qt::Key_Down: return m_part == ColourPicker::Part::square;
        default: return false;
        }
    }

protected:
    bool event(QEvent *e) override
    {
        // Asked before the window's own keys take it: the steps are ours.
        if (e->type() == QEvent::ShortcutOverride && steps(*static_cast<QKeyEvent *>(e))) {
            // Accepting the override makes Qt deliver the key as an ordinary press, which
            // keyPressEvent then handles, instead of running a shortcut.
            e->accept();
            return true;
        }
        return QWidget::event(e);
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(m_picker.fade());
        const QRectF r(0, 0, width(), height());
        if (m_part == ColourPicker::Part::square) {
            const QPainterPath shape = continuousRoundedRect(r, 6);
            // Two layers make the square: white to the pure hue from left to right, then clear to
            // black from top to bottom. Together they show saturation x and brightness 1 - y at
            // each point, so the knob lies on its own colour.
            QLinearGradient across(r.topLeft(), r.topRight());
            across.setColorAt(0, Qt::white);
            across.setColorAt(1, pureHue(m_picker.hue()));
            p.fillPath(shape, across);
            QLinearGradient down(r.topLeft(), r.bottomLeft());
            down.setColorAt(0, QColor(0, 0, 0, 0));
            down.setColorAt(1, Qt::black);
            p.fillPath(shape, down);
            paintInnerBorder(p, r, 6, whiteAt(0.16), 0.5);
            paintKnob(p, m_picker.squareKnob(), 12, fromRGB(m_picker.colour()));
        } else {
            const QPainterPath shape = continuousRoundedRect(r, 5);
            QLinearGradient across(r.topLeft(), r.topRight());
            // Between hues 60 degrees apart only one channel changes, and linearly, so seven stops
            // are enough for the whole circle. The last stop is the red of 0 degrees again.
            for (int i = 0; i <= 6; ++i)
                across.setColorAt(i / 6.0, pureHue(i == 6 ? 0 : 60.0 * i));
            p.fillPath(shape, across);
            paintInnerBorder(p, r, 5, whiteAt(0.16), 0.5);
            paintKnob(p, QPointF(m_picker.hueKnobX(), 5), 14, pureHue(m_picker.hue()));
        }
    }
    void mousePressEvent(QMouseEvent *e) override
    {
        if (e->button() == Qt::LeftButton)
            track(e->position());
    }
    void mouseMoveEvent(QMouseEvent *e) override
    {
        // A move event names no button of its own, so the held buttons are tested instead.
        if (e->buttons() & Qt::LeftButton)
            track(e->position());
    }
    void keyPressEvent(QKeyEvent *e) override
    {
        if (!steps(*e)) {
            // The base class ignores the event, which sends it on to the parent; this is how
            // Escape pressed here reaches ColourPicker::keyPressEvent.
            QWidget::keyPressEvent(e);
            return;
        }
        const bool shift = e->modifiers() & Qt::ShiftModifier;
        if (m_part == ColourPicker::Part::square) {
            const double step = shift ? 0.1 : 0.01;
            double s = m_picker.saturation(), b = m_picker.brightness();
            switch (e->key()) {
            case Qt::Key_Left: s -= step; break;
            case Qt::Key_Right: s += step; break;
            case Qt::Key_Up: b += step; break;
            case Qt::Key_Down: b -= step; break;
            default: QWidget::keyPressEvent(e); return;
            }
            // One key changes one value, but the setter takes the pair. Clamping keeps a key held
            // at the edge from running past it.
            m_picker.setSaturationBrightness(std::clamp(s, 0.0, 1.0), std::clamp(b, 0.0, 1.0));
        } else {
            const double step = shift ? 10 : 1;
            if (e->key() == Qt::Key_Left)
                m_picker.setHue(std::clamp(m_picker.hue() - step, 0.0, 360.0));
            else if (e->key() == Qt::Key_Right)
                m_picker.setHue(std::clamp(m_picker.hue() + step, 0.0, 360.0));
            else {
                QWidget::keyPressEvent(e);
                return;
            }
        }
        e->accept();
    }

private:
    void track(QPointF at)
    {
        // While a button is held Qt keeps sending moves after the pointer has left the part, so
        // positions can be negative or too large; clamping holds the knob at the edge. Brightness
        // grows upwards: a press a quarter of the way down gives 0.75.
        const double x = std::clamp(at.x() / width(), 0.0, 1.0);
        if (m_part == ColourPicker::Part::square)
            m_picker.setSaturationBrightness(x, 1 - std::clamp(at.y() / height(), 0.0, 1.0));
        else
            m_picker.setHue(x * 360);
    }

    ColourPicker &m_picker;
    ColourPicker::Part m_part;
};

// The field's frame: "#" and the text on a rounded fill whose border tells
// focus and a refused colour.
class HexFrame : public QWidget
{
public:
    HexFrame(const ColourPicker &picker, QWidget *parent) : QWidget(parent), m_picker(picker) { setFixedSize(100, 24); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(m_picker.fade());
        // The keyboard focus sits in the line edit inside this frame, so the frame asks the
        // picker, which repaints it from setFocusPart.
        const bool focused = m_picker.focusPart() == ColourPicker::Part::field;
        const QRectF r(0, 0, width(), height());
        p.fillPath(continuousRoundedRect(r, 6), whiteAt(focused ? 0.12 : 0.08));
        const bool invalid = m_picker.isInvalid();
        // A refused text outranks focus in the choice of colour, and either state widens the
        // border to 1.
        paintInnerBorder(p, r, 6, invalid ? Theme::danger() : whiteAt(focused ? 0.5 : 0.16),
                         invalid || focused ? 1 : 0.5);
    }

private:
    const ColourPicker &m_picker;
};

// A small painted button: the sampler's pipette or "Add".
class PickerButton : public QAbstractButton
{
public:
    enum Kind { sampler, add };
    PickerButton(Kind kind, ColourPicker &picker) : QAbstractButton(&picker), m_kind(kind), m_picker(picker)
    {
        // A click leaves the keyboard where it was, so pressing a button does not end typing in
        // the field.
        setFocusPolicy(Qt::NoFocus);
        setFixedSize(kind == sampler ? 24 : 48, 24);
        if (kind == sampler) {
            setToolTip(QStringLiteral("Pick a colour from the screen"));
            setAccessibleName(QStringLiteral("Pick from screen"));
        } else {
            setText(QStringLiteral("Add"));
            setAccessibleName(QStringLiteral("Add colour"));
        }
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(m_picker.fade());
        const QRectF r(0, 0, width(), height());
        const QPainterPath shape = continuousRoundedRect(r, 6);
        if (m_kind == sampler) {
            p.fillPath(shape, whiteAt(0.10));
            // A pipette: the bulb at the top right, the tube down to the tip.
            p.setPen(QPen(Theme::secondary(), 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.drawLine(QPointF(7, 17), QPointF(14.5, 9.5));
            p.drawLine(QPointF(12, 8), QPointF(16, 12));
            p.setBrush(Theme::secondary());
            p.drawEllipse(QPointF(16.5, 7.5), 2.2, 2.2);
            return;
        }
        p.fillPath(shape, isEnabled() ? Theme::foreground() : whiteAt(0.16));
        p.setPen(isEnabled() ? Theme::ink() : Theme::tertiary());
        p.setFont(Theme::font(12, QFont::DemiBold));
        p.drawText(r, Qt::AlignCenter, text());
    }
    bool hitButton(const QPoint &pos) const override
    {
        // Only the painted rounded shape takes clicks, not the corners around it. A QPoint names a
        // pixel's top left, and the added half tests its centre.
        return continuousRoundedRect(QRectF(rect()), 6).contains(QPointF(pos) + QPointF(0.5, 0.5));
    }

private:
    Kind m_kind;
    const ColourPicker &m_picker;
};

} // namespace

// The initial colour is only stored here, without its high byte. start() loads it on the first
// show, so construction itself runs none of the actions.
ColourPicker::ColourPicker(quint32 initial, Actions actions, QWidget *parent)
    : QWidget(parent), m_initial(initial & 0xFFFFFF), m_actions(std::move(actions))
{
    auto *column = new QVBoxLayout(this);
    // The margin leaves room for the focus ring, which the picker paints around the square and the
    // bar, outside their own areas.
    column->setContentsMargins(ringRoom, ringRoom, ringRoom, 4);
    column->setSpacing(0);
    m_square = new PickerPart(*this, Part::square, this);
    m_hueBar = new PickerPart(*this, Part::hue, this);
    column->addWidget(m_square);
    column->addSpacing(8);
    column->addWidget(m_hueBar);
    column->addSpacing(12);

    auto *bottom = new QHBoxLayout;
    bottom->setSpacing(8);
    m_sampler = new PickerButton(PickerButton::sampler, *this);
    m_hexField = new HexFrame(*this, this);
    auto *inside = new QHBoxLayout(m_hexField);
    inside->setContentsMargins(8, 0, 8, 0);
    inside->setSpacing(1);
    const QFont mono = Theme::monoFont(12, QFont::Medium);
    m_hash = new QLabel(QStringLiteral("#"), m_hexField);
    m_hash->setFont(mono);
    m_field = new QLineEdit(m_hexField);
    m_field->setFrame(false);
    m_field->setFont(mono);
    m_field->setAccessibleName(QStringLiteral("Hex colour"));
    // Reads the palettes of m_hash and m_field, so both must exist by now.
    colourTexts();
    inside->addWidget(m_hash);
    inside->addWidget(m_field, 1);
    m_add = new PickerButton(PickerButton::add, *this);
    bottom->addWidget(m_sampler);
    bottom->addWidget(m_hexField);
    bottom->addWidget(m_add);
    bottom->addStretch(1);
    column->addLayout(bottom);

    // Focus is tracked through these three alone. eventFilter takes whatever is neither the square
    // nor the bar for the field, so a further widget needs its own case there.
    for (QWidget *w : {m_square, m_hueBar, static_cast<QWidget *>(m_field)})
        w->installEventFilter(this);
    connect(m_field, &QLineEdit::textChanged, this, &ColourPicker::textChanged);
    connect(m_field, &QLineEdit::returnPressed, this, &ColourPicker::submit);
    connect(m_add, &QAbstractButton::clicked, this, [this] {
        if (const auto v = MarkColor::parseHex(m_field->text()); v && m_actions.add)
            m_actions.add(*v);
    });
    connect(m_sampler, &QAbstractButton::clicked, this, [this] {
        if (!m_actions.sample)
            return;
        // The sampler may answer after the picker has been deleted. The QPointer is null by then,
        // where a captured `this` would dangle.
        QPointer<ColourPicker> self(this);
        m_actions.sample([self](std::optional<quint32> rgb) {
            if (self)
                self->sampled(rgb);
        });
    });
    // The field is still empty; textChanged enables the button once start() has filled in a colour
    // that parses.
    m_add->setEnabled(false);
    resize(sizeHint());
}

ColourPicker::~ColourPicker()
{
    // Pairs an earlier typing(true) when the picker is destroyed while its field still counts as
    // focused.
    if (m_focus == Part::field && m_actions.typing)
        m_actions.typing(false);
}

QSize ColourPicker::sizeHint() const
{
    // Adds up the margins, the spacings and the bottom row's 24 from the constructor; a change
    // there has to be repeated here.
    return {contentWidth + 2 * ringRoom, ringRoom + squareHeight + 8 + hueHeight + 12 + 24 + 4};
}

void ColourPicker::setFade(qreal fade)
{
    fade = std::clamp<qreal>(fade, 0, 1);
    if (fade == m_fade)
        return;
    m_fade = fade;
    // The painted parts use the fade as their opacity, but the label and the line edit draw
    // themselves, so theirs goes into the palette colours.
    colourTexts();
    update();
    for (QWidget *w : findChildren<QWidget *>())
        w->update();
}

void ColourPicker::colourTexts()
{
    // Each call starts from the theme's colour, so repeated fades do not pile up: an alpha of 0.6
    // at fade 0.5 gives 0.3 however often this runs.
    const auto faded = [this](QColor c) {
        c.setAlphaF(float(c.alphaF() * m_fade));
        return c;
    };
    QPalette hash = m_hash->palette();
    hash.setColor(QPalette::WindowText, faded(Theme::tertiary()));
    m_hash->setPalette(hash);
    QPalette field = m_field->palette();
    field.setColor(QPalette::Base, Qt::transparent);
    field.setColor(QPalette::Text, faded(Theme::foreground()));
    m_field->setPalette(field);
}

quint32 ColourPicker::colour() const { return rgbFromHSB(m_hue, m_saturation, m_brightness); }

QString ColourPicker::text() const { return m_field->text(); }

QPointF ColourPicker::squareKnob() const
{
    // The reverse of PickerPart::track: saturation 0.25 at brightness 1 puts the knob a quarter of
    // the way along the top edge.
    return {m_saturation * contentWidth, (1 - m_brightness) * squareHeight};
}

qreal ColourPicker::hueKnobX() const { return contentWidth * m_hue / 360; }

QString ColourPicker::squareValue() const
{
    return QStringLiteral("%1 %, %2 %").arg(std::lround(m_saturation * 100)).arg(std::lround(m_brightness * 100));
}

QString ColourPicker::hueValue() const { return QStringLiteral("%1 degrees").arg(std::lround(m_hue)); }

void ColourPicker::load(quint32 rgb, bool rewriteText)
{
    const ColourMath::HSB hsb = ColourMath::hsbFromRGB(rgb & 0xFFFFFF);
    // Greys and black have no hue, and hsbFromRGB reports 0 for them. The old hue is kept instead:
    // drag the saturation to 0 at 210 degrees and the bar stays there rather than jumping to red.
    if (hsb.saturation > 0.001 && hsb.brightness > 0.001)
        m_hue = hsb.hue * 360;
    m_saturation = hsb.saturation;
    m_brightness = hsb.brightness;
    updateParts();
    // A changed text fires textChanged, which calls load again with rewriteText false, and that
    // ends the cycle. Rewriting during typing would also replace the user's entry and move the
    // cursor.
    if (rewriteText)
        m_field->setText(MarkColor::hexString(rgb & 0xFFFFFF).mid(1));
}

void ColourPicker::setSaturationBrightness(double saturation, double brightness)
{
    // Stored as given: the callers clamp the values they change to 0 … 1 beforehand, as those of
    // setHue do to 0 … 360.
    m_saturation = saturation;
    m_brightness = brightness;
    hsbChanged();
}

void ColourPicker::setHue(double hue)
{
    m_hue = hue;
    hsbChanged();
}

void ColourPicker::adjust(Part part, int direction)
{
    // The field has no steps, so Part::field changes nothing. Steps stop at the limits: brightness
    // 0.98 goes up to 1.
    if (part == Part::square)
        setSaturationBrightness(m_saturation, std::clamp(m_brightness + 0.05 * direction, 0.0, 1.0));
    else if (part == Part::hue)
        setHue(std::clamp(m_hue + 10.0 * direction, 0.0, 360.0));
}

void ColourPicker::hsbChanged()
{
    // Read once before the text is set, because the load that follows may replace the triple,
    // while the text and the preview must carry the same value.
    const quint32 v = colour();
    // An unchanged text sends no signal. Turning the hue of a grey leaves its digits as they were,
    // and only this call moves the knob.
    updateParts();
    // The text reaction loads v back, so the state settles on what v gives.
    m_field->setText(MarkColor::hexString(v).mid(1));
    if (m_actions.preview)
        m_actions.preview(v);
}

void ColourPicker::textChanged(const QString &text)
{
    // An edit takes back the refusal that submit() marked.
    m_invalid = false;
    m_hexField->update();
    const std::optional<quint32> parsed = MarkColor::parseHex(text);
    m_add->setEnabled(parsed.has_value());
    QString clean = text.toUpper();
    clean.remove(u'#');
    // setText calls this method again with the cleaned text, and that inner call does the rest, so
    // this one must stop. "#ff8800" becomes "FF8800", which cleans to itself and goes on.
    if (clean != text) {
        m_field->setText(clean);
        return;
    }
    // Only an entry of six or three digits moves the knobs and previews; during other typing the
    // last colour stands.
    if (!parsed || (clean.size() != 6 && clean.size() != 3))
        return;
    load(*parsed, false);
    if (m_started && m_actions.preview)
        m_actions.preview(*parsed);
}

void ColourPicker::submit()
{
    if (const auto v = MarkColor::parseHex(m_field->text())) {
        if (m_actions.add)
            m_actions.add(*v);
        return;
    }
    // Return can arrive with a text that does not parse, although Add is disabled then. The mark
    // stays until the text next changes.
    m_invalid = true;
    m_hexField->update();
}

void ColourPicker::sampled(std::optional<quint32> rgb)
{
    if (!rgb)
        return;
    load(*rgb, true);
    // load() alone stays silent when the picked colour is already the field's text, so the pick is
    // reported here too.
    if (m_actions.preview)
        m_actions.preview(*rgb & 0xFFFFFF);
}

void ColourPicker::setFocusPart(std::optional<Part> part)
{
    if (part == m_focus)
        return;
    const bool wasField = m_focus == Part::field;
    m_focus = part;
    // Only entering or leaving the field is reported; going from the square to the bar calls
    // nothing. m_focus is already set, so the callback sees the new part.
    if (wasField != (part == Part::field) && m_actions.typing)
        m_actions.typing(part == Part::field);
    m_hexField->update();
    update();
}

void ColourPicker::start()
{
    // Qt tells of a text change at once: started first, so that the initial
    // text previews exactly once.
    m_started = true;
    load(m_initial, true);
    // Set without waiting for the focus event, which may come only once the window is active. That
    // later FocusIn finds the part unchanged and does nothing.
    setFocusPart(Part::field);
    m_field->setFocus(Qt::OtherFocusReason);
}

void ColourPicker::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A picker hidden and shown again keeps its colour instead of returning to the initial one.
    if (!m_started)
        start();
}

void ColourPicker::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Ends typing on hiding, whether or not a focus event follows.
    setFocusPart(std::nullopt);
}

bool ColourPicker::event(QEvent *event)
{
    // Esc in any of its parts cancels the pick, before the window's keys
    // (which would deselect the mark or close the review) see it.
    if (event->type() == QEvent::ShortcutOverride) {
        // Qt passes an override that a child leaves unaccepted to its parent, so Escape pressed in
        // a part is claimed here. The key press then takes the same way up to keyPressEvent.
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Escape && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            event->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

void ColourPicker::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        if (m_actions.cancel)
            m_actions.cancel();
        // Without the base call the event stays accepted, so Escape goes no further even when no
        // cancel action is set.
        return;
    }
    QWidget::keyPressEvent(event);
}

bool ColourPicker::eventFilter(QObject *watched, QEvent *event)
{
    const Part part = watched == m_square ? Part::square : watched == m_hueBar ? Part::hue : Part::field;
    if (event->type() == QEvent::FocusIn)
        setFocusPart(part);
    else if (event->type() == QEvent::FocusOut && m_focus == part) {
        // Qt has already named the new focus widget at this point. If it is inside the picker its
        // own FocusIn sets the part, so there is no moment without focus in between. The test
        // against m_focus keeps a part from clearing another's focus.
        QWidget *next = QApplication::focusWidget();
        if (!next || !isAncestorOf(next))
            setFocusPart(std::nullopt);
    }
    // The filter only watches: the base returns false and the widget still gets its event.
    return QWidget::eventFilter(watched, event);
}

void ColourPicker::updateParts()
{
    // Both are refreshed whichever value moved, since the square's gradient depends on the hue and
    // load() can change all three values.
    m_square->update();
    m_hueBar->update();
    AdjustableAccessible::valueChanged(m_square);
    AdjustableAccessible::valueChanged(m_hueBar);
}

void ColourPicker::paintEvent(QPaintEvent *)
{
    // The field shows its focus on its own frame, so only the square and the bar get a ring.
    if (!m_focus || *m_focus == Part::field)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(m_fade);
    const QWidget *part = *m_focus == Part::square ? m_square : m_hueBar;
    const qreal radius = *m_focus == Part::square ? 6 : 5;
    // The ring reaches 3 beyond the part and is stroked 2 wide inwards, which leaves a gap of 1.
    // The radii 6 and 5 above repeat those in PickerPart::paintEvent.
    const QRectF ring = QRectF(part->geometry()).adjusted(-3, -3, 3, 3);
    paintInnerBorder(p, ring, radius + 2, Theme::accent(), 2);
}
