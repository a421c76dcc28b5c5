/*
 * Shows the step buttons, the counter and the file name on one panel that sizes itself to them. A
 * change in the controller or its tray runs refresh(), which sets the buttons, resizes the panel
 * through fit() and then tells the window to place it again. Nothing is cached but the room:
 * measuring and painting both ask counterText() and shownName(), so the space reserved and the
 * text drawn agree. The horizontal sums in widthWithoutName(), resizeEvent() and the text painting
 * describe the same row and must change together.
 */
#include "review/window/reviewnavigation.h"

#include "app/appmodel.h"
#include "review/chrome/reviewpalette.h"
#include "review/editor/reviewcontroller.h"
#include "review/editor/traylink.h"
#include "ui/materialwidget.h"
#include "ui/monodigits.h"
#include "ui/theme.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

StepButton::StepButton(ReviewIcon::Icon icon, QWidget *parent) : QAbstractButton(parent), m_icon(icon)
{
    // A click leaves the keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
    // The panel only moves its buttons, so their size is set here.
    resize(sizeHint());
}

QColor StepButton::iconColour() const
{
    return isEnabled() ? reviewSecondary() : reviewFaint();
}

void StepButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ReviewIcon icon(m_icon, 13, 1.4);
    icon.paint(p, QPointF((width() - 13) / 2.0, (height() - 13) / 2.0), iconColour());
}

namespace {

// The counter and the file name, drawn over the panel's material.
class NavigationTexts : public QWidget
{
public:
    explicit NavigationTexts(ReviewNavigation &navigation, QWidget *parent)
        : QWidget(parent), m_navigation(navigation)
    {
        // Lets the pointer through to the panel beneath.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::TextAntialiasing);
        const QFont counter = ReviewNavigation::counterFont();
        const QString text = m_navigation.counterText();
        const QFontMetricsF cm(counter);
        // Centres the line's ascent and descent together: 44 high with ascent 12 and descent 4
        // puts the baseline at 26, the text from 14 to 30.
        const double baseline = (height() + cm.ascent() - cm.descent()) / 2.0;
        p.setPen(reviewPrimary());
        MonoDigits::draw(p, QPointF(0, baseline), text, counter);
        const QString name = m_navigation.shownName();
        if (name.isEmpty())
            return;
        const QFont font = ReviewNavigation::nameFont();
        const QFontMetricsF nm(font);
        p.setFont(font);
        p.setPen(reviewTertiary());
        p.drawText(QPointF(MonoDigits::width(text, counter) + ReviewNavigation::spacing,
                           (height() + nm.ascent() - nm.descent()) / 2.0),
                   name);
    }

private:
    ReviewNavigation &m_navigation;
};

} // namespace

ReviewNavigation::ReviewNavigation(ReviewController &controller, QWidget *parent)
    : QWidget(parent), m_controller(controller)
{
    m_panel = new MaterialWidget(MaterialBackground{ThemeMaterial::panel(), 14, true}, this);
    m_previous = new StepButton(ReviewIcon::Icon::back, m_panel);
    m_next = new StepButton(ReviewIcon::Icon::forward, m_panel);
    m_previous->setToolTip(QStringLiteral("Previous capture (←)"));
    m_previous->setAccessibleName(QStringLiteral("Previous capture"));
    m_next->setToolTip(QStringLiteral("Next capture (→)"));
    m_next->setAccessibleName(QStringLiteral("Next capture"));
    connect(m_previous, &QAbstractButton::clicked, this, [this] { m_controller.step(-1); });
    connect(m_next, &QAbstractButton::clicked, this, [this] { m_controller.step(+1); });
    m_texts = new NavigationTexts(*this, m_panel);
    connect(&controller, &ReviewController::captureIDChanged, this, &ReviewNavigation::refresh);
    connect(&controller.model(), &AppModel::trayChanged, this, &ReviewNavigation::refresh);
    // Comes after the buttons are made, as refresh() uses them unchecked.
    refresh();
}

QFont ReviewNavigation::counterFont()
{
    return Theme::font(13, QFont::Bold);
}

QFont ReviewNavigation::nameFont()
{
    return Theme::font(12);
}

QString ReviewNavigation::counterText() const
{
    return QStringLiteral("%1 of %2").arg(m_controller.position()).arg(m_controller.siblings().ids.size());
}

std::optional<QString> ReviewNavigation::fileName() const
{
    const std::optional<QUuid> &capture = m_controller.captureID();
    return capture ? m_controller.tray().fileName(*capture) : std::nullopt;
}

double ReviewNavigation::widthWithoutName() const
{
    // 32 is the two 16 wide buttons side by side. A counter 50 wide gives 14 + 32 + 10 + 50 + 14 =
    // 120.
    return padding + 32 + spacing + MonoDigits::width(counterText(), counterFont()) + padding;
}

QString ReviewNavigation::shownName() const
{
    const std::optional<QString> name = fileName();
    if (!name)
        return {};
    const QString whole = QStringLiteral("· ") + *name;
    const QFontMetricsF metrics(nameFont());
    // With a room of 300 and 120 taken, the name gets 170 after its gap. The initial infinite room
    // never cuts it.
    const double room = m_room - widthWithoutName() - spacing;
    if (metrics.horizontalAdvance(whole) <= room)
        return whole;
    return metrics.elidedText(whole, Qt::ElideMiddle, std::max(room, 0.0));
}

QSize ReviewNavigation::sizeHint() const
{
    const QMarginsF room = m_panel->background().shadowInsets();
    double w = widthWithoutName();
    const QString name = shownName();
    if (!name.isEmpty())
        w += spacing + QFontMetricsF(nameFont()).horizontalAdvance(name);
    // Rounded up, so that a fraction of a point does not clip the text.
    return {int(std::ceil(w + room.left() + room.right())), int(std::ceil(panelHeight + room.top() + room.bottom()))};
}

void ReviewNavigation::setRoom(double width)
{
    if (width == m_room)
        return;
    // No sizeChanged here: the window calls this from its own layout, which that signal would
    // start again.
    m_room = width;
    fit();
}

QRectF ReviewNavigation::surface() const
{
    const QMarginsF room = m_panel->background().shadowInsets();
    // Taken from rect(), which is right as soon as fit() has resized. The panel follows only in
    // resizeEvent(), which Qt holds back while the widget is hidden.
    return QRectF(rect()).marginsRemoved(room);
}

void ReviewNavigation::refresh()
{
    const int position = m_controller.position();
    const qsizetype count = m_controller.siblings().ids.size();
    // The position counts from 1, and 0 turns both buttons off. At 1 of 7 only next works, at 7 of
    // 7 only previous.
    m_previous->setEnabled(position >= 2);
    m_next->setEnabled(position >= 1 && position < count);
    const std::optional<QString> name = fileName();
    setToolTip(name.value_or(QString()));
    fit();
    // Sent after fit(), so that listeners read the new size.
    emit sizeChanged();
}

void ReviewNavigation::fit()
{
    updateGeometry();
    resize(sizeHint());
    update();
    // A resize to the same size raises no resizeEvent(), yet the text may differ, as from "2 of 7"
    // to "3 of 7".
    if (m_texts)
        m_texts->update();
}

void ReviewNavigation::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The panel goes first, since its surface is read next.
    m_panel->setGeometry(rect());
    const QRectF s = m_panel->surface();
    const int y = int(s.top() + (panelHeight - 24) / 2.0);
    m_previous->move(int(s.left()) + padding, y);
    m_next->move(int(s.left()) + padding + 16, y);
    // 56 from the surface's left, past the padding, both buttons and the gap.
    const int textsLeft = int(s.left()) + padding + 32 + spacing;
    m_texts->setGeometry(textsLeft, int(s.top()), std::max(0, int(s.right()) - padding - textsLeft), panelHeight);
    m_texts->update();
}

