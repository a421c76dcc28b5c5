/*
 * Asks for a number in a popup and answers through a callback. Return and the button go through
 * submit, which parses the field, while Esc answers none; both paths end in finish, which calls
 * back and then closes. A click outside skips finish, so only `closed` is called.
 */
#include "review/inspector/restartpopover.h"

#include "review/chrome/rvbutton.h"
#include "ui/theme.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScreen>

#include <algorithm>

namespace {

// Room between the button's trailing edge and the popover.
constexpr int gap = 6;
constexpr qreal popoverRadius = 10;

bool isBlank(QChar c) { return c == u' ' || c == u'\t'; }

} // namespace

RestartPopover::RestartPopover(qint64 initial, Done done, QWidget *parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint), m_done(std::move(done))
{
    setAttribute(Qt::WA_TranslucentBackground);
    // The click that closes the popover reaches nothing else.
    setAttribute(Qt::WA_NoMouseReplay);
    auto *line = new QHBoxLayout(this);
    line->setContentsMargins(12, 12, 12, 12);
    line->setSpacing(8);
    auto *label = new QLabel(QStringLiteral("Restart at"), this);
    label->setFont(Theme::font(13));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Theme::foreground());
    label->setPalette(palette);
    line->addWidget(label);
    m_field = new QLineEdit(QString::number(initial), this);
    m_field->setPlaceholderText(QStringLiteral("1"));
    m_field->setFixedWidth(56);
    m_field->setFont(Theme::font(13));
    line->addWidget(m_field);
    m_restart = new RVButton(QStringLiteral("Restart"), RVButtonStyle{true, false}, this);
    line->addWidget(m_restart);
    connect(m_field, &QLineEdit::returnPressed, this, &RestartPopover::submit);
    connect(m_restart, &QAbstractButton::clicked, this, &RestartPopover::submit);
    setFocusProxy(m_field);
}

// " -7\t" reads -7; "12a", a lone "+" and text with a line break read 1.
qint64 RestartPopover::parse(const QString &text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isBlank(text[start]))
        ++start;
    while (end > start && isBlank(text[end - 1]))
        --end;
    const QStringView number = QStringView(text).mid(start, end - start);
    const QStringView digits = !number.isEmpty() && (number[0] == u'+' || number[0] == u'-') ? number.mid(1) : number;
    if (digits.isEmpty() || !std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return 1;
    bool ok = false;
    // Parsed with its sign, so the lowest 64-bit value still fits; 9223372036854775808 overflows
    // and reads 1.
    const qint64 value = number.toLongLong(&ok, 10);
    return ok ? value : 1;
}

QPoint RestartPopover::placement(const QRect &anchor, const QSize &size, const QRect &screen)
{
    const bool rightToLeft = QGuiApplication::layoutDirection() == Qt::RightToLeft;
    // QRect's right() is the last pixel inside, hence the 1: an anchor at 100, 40 wide, puts the
    // popover at 146.
    int x = rightToLeft ? anchor.left() - gap - size.width() : anchor.right() + 1 + gap;
    int y = anchor.top() + (anchor.height() - size.height()) / 2;
    // The inner max keeps the upper bound from falling below the lower, which std::clamp does not
    // allow; a popover wider than the screen starts at its left edge.
    x = std::clamp(x, screen.left(), std::max(screen.left(), screen.right() + 1 - size.width()));
    y = std::clamp(y, screen.top(), std::max(screen.top(), screen.bottom() + 1 - size.height()));
    return {x, y};
}

void RestartPopover::popUp(const QRect &anchor)
{
    // The placement needs the final size, so this comes first.
    adjustSize();
    QScreen *screen = QGuiApplication::screenAt(anchor.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    move(placement(anchor, size(), screen ? screen->availableGeometry() : QRect(anchor.topLeft(), size())));
    show();
    // Typing at once replaces the initial number.
    m_field->selectAll();
    m_field->setFocus(Qt::PopupFocusReason);
}

void RestartPopover::submit() { finish(parse(m_field->text())); }

void RestartPopover::keyPressEvent(QKeyEvent *event)
{
    // Handled here because QWidget closes a popup on Esc by itself, and the callback would then
    // get no answer.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        finish(std::nullopt);
        return;
    }
    QWidget::keyPressEvent(event);
}

void RestartPopover::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    if (closed)
        closed();
}

void RestartPopover::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in, so the one-wide edge lies wholly inside the window.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.fillPath(continuousRoundedRect(r, popoverRadius), Theme::window());
    p.setPen(QPen(Theme::edge(), 1));
    p.drawPath(continuousRoundedRect(r, popoverRadius));
}

void RestartPopover::finish(std::optional<qint64> value)
{
    // Emptied before the call, so a second finish, even from within the callback, answers nothing
    // more.
    Done done = std::exchange(m_done, {});
    if (done)
        done(value);
    close();
}
