/*
 * Shows the controller's feedback as a card with a soft shadow and, where the feedback has an
 * action title, a button. Each feedback change runs refresh(), which takes over the text and
 * title, resizes the widget and lets the window place it again. cardSize() is the one source of
 * the measurements: card() positions that size inside the shadow's room, and button placement and
 * painting both start from card().
 */
#include "review/window/reviewtoast.h"

#include "review/chrome/reviewpalette.h"
#include "review/chrome/rvbutton.h"
#include "review/editor/reviewcontroller.h"
#include "ui/sizedfont.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {
// The card's inner margins. Its right margin is 7 after a button and 12 after plain text.
constexpr qreal kLeading = 12;
constexpr qreal kTrailingWithButton = 7;
constexpr qreal kTrailing = 12;
constexpr qreal kVertical = 7;
constexpr qreal kSpacing = 9;
constexpr qreal kRadius = 11;
} // namespace

ReviewToast::ReviewToast(ReviewController &controller, QWidget *parent)
    : QWidget(parent), m_controller(controller)
{
    m_button = new RVButton(QString(), RVButtonStyle{false, false}, this);
    m_button->hide();
    connect(m_button, &QAbstractButton::clicked, this, &ReviewToast::runAction);
    connect(&controller, &ReviewController::feedbackChanged, this, &ReviewToast::refresh);
    refresh();
}

const SizedFont &ReviewToast::textFont()
{
    // Built on the first call and kept, so the returned reference stays valid.
    static const SizedFont font(12.5, QFont::Medium);
    return font;
}

QSizeF ReviewToast::cardSize() const
{
    const SizedFont &font = textFont();
    // Asks whether the button is hidden in itself; isVisible() would also be false while the toast
    // or its window is not shown.
    const bool withButton = m_button->isVisibleTo(this);
    double w = kLeading + font.horizontalAdvance(m_text);
    double h = font.height() + 2 * kVertical;
    if (withButton) {
        const QSize b = m_button->sizeHint();
        w += kSpacing + b.width() + kTrailingWithButton;
        h = std::max(h, b.height() + 2 * kVertical);
        // Text of 100 and a button of 60 add up to 188, widened to 264. The same text alone gives
        // 124.
        w = std::max(w, double(minimumWidthWithButton));
    } else {
        w += kTrailing;
    }
    return {std::ceil(w), std::max(std::ceil(h), double(minimumHeight))};
}

QRectF ReviewToast::card() const
{
    // The card sits 8 higher than centred, with 12 above and 28 below, because its shadow falls 8
    // down.
    return QRectF(QPointF(shadowRoom, shadowRoom - 8), cardSize());
}

QSize ReviewToast::sizeHint() const
{
    const QSizeF c = cardSize();
    return {int(c.width()) + 2 * shadowRoom, int(c.height()) + 2 * shadowRoom};
}

void ReviewToast::refresh()
{
    const std::optional<ReviewFeedback> &feedback = m_controller.feedback();
    setVisible(feedback.has_value());
    // While hidden the toast keeps its last text and sends no sizeChanged.
    if (!feedback)
        return;
    m_text = feedback->text;
    m_button->setVisible(feedback->actionTitle.has_value());
    if (feedback->actionTitle)
        m_button->setText(*feedback->actionTitle);
    // Measured only now, as the text, the button's title and whether it shows all feed cardSize().
    resize(sizeHint());
    update();
    emit sizeChanged();
}

void ReviewToast::runAction()
{
    // The toast goes first: an action that shows a new one keeps it.
    m_controller.setFeedback(std::nullopt);
    // Taken out before it runs, so the action may store a new one without losing it or destroying
    // itself midway.
    std::function<void()> action = std::exchange(m_controller.feedbackAction, nullptr);
    if (action)
        action();
}

void ReviewToast::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const QRectF c = card();
    const QSize b = m_button->sizeHint();
    // A button 60 wide in a card ending at 284 starts at 217, leaving 7 to its right.
    m_button->setGeometry(int(c.right() - kTrailingWithButton - b.width()), int(c.center().y() - b.height() / 2.0),
                          b.width(), b.height());
}

void ReviewToast::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF c = card();
    // A soft shadow: black at 0.35 spread over 12 points, 8 points down.
    for (int i = 12; i > 0; i -= 2) {
        QPainterPath ring;
        ring.addRoundedRect(c.translated(0, 8).adjusted(-i, -i, i, i), kRadius + i, kRadius + i);
        // Six rings overlap and so darken toward the card: the outermost adds about 0.008, the
        // innermost 0.05.
        p.fillPath(ring, QColor::fromRgbF(0, 0, 0, 0.35 / 6 * (1 - i / 14.0)));
    }
    QPainterPath shape;
    shape.addRoundedRect(c, kRadius, kRadius);
    p.fillPath(shape, reviewToastFill());
    const SizedFont &font = textFont();
    p.setPen(reviewPrimary());
    font.draw(p, QPointF(c.left() + kLeading, c.center().y() + (font.ascent() - font.descent()) / 2.0), m_text);
}
